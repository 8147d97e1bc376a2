// The overlay's own page only hands the window over to the web service's map application.
// replace() rather than assign(): going back must not land on this placeholder again.
window.location.replace(__VARNEK_WEB_BASE_URL__);
