// The keyboard's place on the page when the page itself takes the focus from a control: a hotkey
// field lets go once a combination is recorded, and the update button is disabled while it
// checks. WebKitGTK then starts the next Tab at the top of the page, or, after a focused control
// was disabled, lets Tab reach no control at all. So the page keeps the place: until the focus
// goes anywhere else, Tab and Shift+Tab go on from the control that was let go.

const FOCUSABLE = "input, button, select, textarea, a[href], [tabindex]";

function reachable(control) {
  return (
    control.getAttribute("tabindex") !== "-1" && !control.disabled && !control.closest("[hidden]")
  );
}

// The control that Tab (step 1) or Shift+Tab (step -1) reaches from the one given, in the page's
// order: none of its controls sets a tab order of its own.
function neighbour(doc, from, step) {
  const controls = [...doc.querySelectorAll(FOCUSABLE)];
  for (let i = controls.indexOf(from) + step; i >= 0 && i < controls.length; i += step) {
    if (reachable(controls[i])) return controls[i];
  }
  return null;
}

export function keepKeyboardPlace(doc) {
  let place = null;
  const focusIsNowhere = () => doc.activeElement === null || doc.activeElement === doc.body;
  doc.addEventListener("focusin", () => {
    place = null;
  });
  // A click sets the browser's own place.
  doc.addEventListener("mousedown", () => {
    place = null;
  });
  // By the key's code: WebKitGTK names the key of Shift+Tab "Unidentified".
  doc.addEventListener("keydown", (event) => {
    if (event.code !== "Tab" || event.ctrlKey || event.altKey || event.metaKey) return;
    if (place === null || !focusIsNowhere()) return;
    const next = neighbour(doc, place, event.shiftKey ? -1 : 1);
    // Past the last control the browser goes on as it would.
    if (next === null) return;
    event.preventDefault();
    next.focus();
  });
  return {
    // The control lets go of the focus; the keyboard goes on from it.
    leave(control) {
      control.blur();
      place = control;
    },
    // The control is disabled while it works: it lets go of the focus first (the engine would
    // leave it in a state that Tab does not leave), the keyboard goes on from it meanwhile, and
    // it gets the focus back when it is enabled again and the focus has gone nowhere else.
    disable(control) {
      const focused = doc.activeElement === control;
      if (focused) this.leave(control);
      control.disabled = true;
      return () => {
        control.disabled = false;
        if (focused && place === control && focusIsNowhere()) control.focus();
      };
    },
  };
}
