import { errorText } from "./error_text.js";

const COLOUR_ERROR = "#f87171";
const COLOUR_AVAILABLE = "#22c55e";
const COLOUR_UP_TO_DATE = "#7d7088";
const INSTALL_LABEL = "Install update and restart";
const INSTALLING_LABEL = "Installing… app will restart";

function showStatus(status, text, colour) {
  status.textContent = text;
  status.style.color = colour;
}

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
    if (typeof result.notes === "string" && result.notes !== "") {
      updateNotes.textContent = result.notes;
      updateNotes.hidden = false;
    }
  } else {
    showStatus(updateStatus, `up to date (v${result.current_version})`, COLOUR_UP_TO_DATE);
  }
}

export async function checkForUpdates(controls, invoke) {
  const { checkUpdatesBtn, updateStatus, installUpdateBtn, updateNotes } = controls;
  checkUpdatesBtn.disabled = true;
  updateStatus.textContent = "checking…";
  installUpdateBtn.hidden = true;
  updateNotes.hidden = true;
  try {
    showCheckResult(controls, await invoke("check_for_updates"));
  } catch (failure) {
    showStatus(updateStatus, `error: ${errorText(failure)}`, COLOUR_ERROR);
  } finally {
    checkUpdatesBtn.disabled = false;
  }
}

// On success the application restarts under the page, so only a failure has anything to show.
export async function installUpdate(controls, invoke) {
  const { installUpdateBtn, updateStatus } = controls;
  installUpdateBtn.disabled = true;
  installUpdateBtn.textContent = INSTALLING_LABEL;
  try {
    await invoke("install_update");
  } catch (failure) {
    installUpdateBtn.disabled = false;
    installUpdateBtn.textContent = INSTALL_LABEL;
    showStatus(updateStatus, `install failed: ${errorText(failure)}`, COLOUR_ERROR);
  }
}
