import { followSuperKey, readKeyPress } from "./hotkey.js";
import {
  DEFAULT_HOTKEY_CLICK_THROUGH,
  DEFAULT_HOTKEY_TOGGLE,
  HOTKEY_PROMPT,
  fillForm,
  fitHotkey,
  percentText,
  showHotkey,
} from "./form.js";
import { errorText } from "./error_text.js";
import { keepKeyboardPlace } from "./keyboard_place.js";
import { COLOUR_ERROR, clearStatus, showStatus } from "./status_line.js";
import { checkForUpdates, installUpdate } from "./updates.js";

const PRODUCT_NAME = "varnek_map overlay";

const CONTROL_IDS = [
  "opacity",
  "opacityNum",
  "clickThrough",
  "autostart",
  "hotkeyToggle",
  "hotkeyClickThrough",
  "checkUpdatesBtn",
  "updateStatus",
  "installUpdateBtn",
  "updateNotes",
  "versionFooter",
];

function findControls(doc) {
  return Object.fromEntries(CONTROL_IDS.map((id) => [id, doc.getElementById(id)]));
}

// A change that fails is told on the status line, and the control keeps what the user set: a
// change that could not be saved still holds until the overlay ends, and the next reply fills
// the form. The next change that succeeds takes that text away, and only that text.
function patchSender(controls, invoke) {
  const status = controls.updateStatus;
  let failure = null;
  return (patch) =>
    invoke("update_settings", { patch }).then(
      (settings) => {
        fillForm(controls, settings);
        if (failure !== null && status.textContent === failure) clearStatus(status);
        failure = null;
      },
      (error) => {
        failure = errorText(error);
        showStatus(status, failure, COLOUR_ERROR);
      },
    );
}

function wireOpacity(controls, send) {
  const { opacity, opacityNum } = controls;
  opacity.addEventListener("input", () => {
    opacityNum.textContent = percentText(Number(opacity.value));
  });
  opacity.addEventListener("change", () => {
    const value = Number(opacity.value);
    if (Number.isFinite(value)) send({ opacity: value });
  });
}

function wireCheckbox(box, key, send) {
  box.addEventListener("change", () => send({ [key]: box.checked }));
}

function wireHotkey(field, key, defaultText, send, keys) {
  let remembered = "";
  showHotkey(field, field.value);
  field.addEventListener("focus", () => {
    remembered = field.value;
    showHotkey(field, HOTKEY_PROMPT);
  });
  field.addEventListener("blur", () => {
    if (field.value === HOTKEY_PROMPT) showHotkey(field, remembered);
  });
  field.addEventListener("keydown", (event) => {
    const press = readKeyPress(event, keys.superHeld());
    if (press.kind === "move-focus") return;
    event.preventDefault();
    event.stopPropagation();
    if (event.key === "Escape") {
      showHotkey(field, remembered);
      keys.place.leave(field);
      return;
    }
    if (press.kind === "nothing") return;
    const text = press.kind === "reset" ? defaultText : press.text;
    showHotkey(field, text);
    send({ [key]: text });
    keys.place.leave(field);
  });
}

function loadPage(controls, invoke) {
  invoke("get_settings").then(
    (settings) => fillForm(controls, settings),
    (failure) => console.error("failed to load settings", failure),
  );
  invoke("plugin:app|version").then(
    (version) => {
      controls.versionFooter.textContent = `${PRODUCT_NAME} v${version}`;
    },
    () => {},
  );
}

// WebKitGTK scrolls a control that the keyboard reaches only partly into view when it zooms the
// page for a large system font: the bottom edge stays cut off. The page brings the control in
// whole, with the style sheet's scroll margin around it.
function revealFocusedControls(doc) {
  doc.addEventListener("focusin", (event) => {
    event.target.scrollIntoView({ block: "nearest", inline: "nearest" });
  });
}

export function startSettingsPage(doc, invoke) {
  const controls = findControls(doc);
  const send = patchSender(controls, invoke);
  const keys = { superHeld: followSuperKey(doc.defaultView), place: keepKeyboardPlace(doc) };
  wireOpacity(controls, send);
  wireCheckbox(controls.clickThrough, "click_through", send);
  wireCheckbox(controls.autostart, "autostart", send);
  wireHotkey(controls.hotkeyToggle, "hotkey_toggle", DEFAULT_HOTKEY_TOGGLE, send, keys);
  wireHotkey(
    controls.hotkeyClickThrough,
    "hotkey_click_through",
    DEFAULT_HOTKEY_CLICK_THROUGH,
    send,
    keys,
  );
  controls.checkUpdatesBtn.addEventListener("click", () =>
    checkForUpdates(controls, invoke, keys.place),
  );
  controls.installUpdateBtn.addEventListener("click", () =>
    installUpdate(controls, invoke, keys.place),
  );
  revealFocusedControls(doc);
  doc.defaultView.addEventListener("resize", () => {
    fitHotkey(controls.hotkeyToggle);
    fitHotkey(controls.hotkeyClickThrough);
  });
  loadPage(controls, invoke);
  return controls;
}
