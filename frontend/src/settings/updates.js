import { errorText } from "./error_text.js";
import { COLOUR_ERROR, showStatus } from "./status_line.js";

const COLOUR_AVAILABLE = "#22c55e";
const COLOUR_UP_TO_DATE = "#7d7088";
const INSTALL_LABEL = "Install update and restart";
const INSTALLING_LABEL = "Installing… app will restart";

function showCheckResult(controls, result) {
  const { updateStatus, installUpdateBtn, updateNotes } = controls;
  if (result.error != null) {
    showStatus(updateStatus, `error: ${result.error}`, COLOUR_ERROR);
  } else if (result.available === true && result.new_version != null) {
    showStatus(
      updateStatus,
      `v${result.new_version} available (you have v${result.current_version})`,
      COLOUR_AVAILABLE,
    );
    installUpdateBtn.hidden = false;
    installUpdateBtn.scrollIntoView({ block: "nearest", inline: "nearest" });
    if (typeof result.notes === "string" && result.notes !== "") {
      updateNotes.textContent = result.notes;
      updateNotes.hidden = false;
    }
  } else {
    showStatus(updateStatus, `up to date (v${result.current_version})`, COLOUR_UP_TO_DATE);
  }
}

// place: the page's keyboard place (keepKeyboardPlace), which the button keeps while disabled.
export async function checkForUpdates(controls, invoke, place) {
  const { checkUpdatesBtn, updateStatus, installUpdateBtn, updateNotes } = controls;
  const enable = place.disable(checkUpdatesBtn);
  updateStatus.textContent = "checking…";
  installUpdateBtn.hidden = true;
  updateNotes.hidden = true;
  try {
    showCheckResult(controls, await invoke("check_for_updates"));
  } catch (failure) {
    showStatus(updateStatus, `error: ${errorText(failure)}`, COLOUR_ERROR);
  } finally {
    enable();
  }
}

// On success the application restarts under the page, so only a failure has anything to show;
// the button then has the focus back, as the check button has after a check.
export async function installUpdate(controls, invoke, place) {
  const { installUpdateBtn, updateStatus } = controls;
  const enable = place.disable(installUpdateBtn);
  installUpdateBtn.textContent = INSTALLING_LABEL;
  try {
    await invoke("install_update");
  } catch (failure) {
    installUpdateBtn.textContent = INSTALL_LABEL;
    enable();
    showStatus(updateStatus, `install failed: ${errorText(failure)}`, COLOUR_ERROR);
  }
}
