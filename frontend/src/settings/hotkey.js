// Turns one key press into the shortcut text the native shortcut parser reads. Physical key
// codes rather than key values, so that Shift+1 stays "Shift+1" and not "Shift+!".

const MODIFIER_CODE_PREFIXES = ["Control", "Shift", "Alt", "Meta", "OS"];
const SUPER_CODES = new Set(["OSLeft", "OSRight", "MetaLeft", "MetaRight"]);

// What a key press means for a hotkey field. Tab and Shift+Tab move the focus, as on every
// other page: recorded, they would take the key from every program on the desktop, and the
// controls after the field could no longer be reached from the keyboard.
export const NOTHING = { kind: "nothing" };
export const RESET = { kind: "reset" };
export const MOVE_FOCUS = { kind: "move-focus" };

function keyName(code) {
  const letter = /^Key([A-Z])$/.exec(code);
  if (letter) return letter[1];
  const digit = /^Digit([0-9])$/.exec(code);
  if (digit) return digit[1];
  return code;
}

// WebKitGTK reports the Super key by its code alone ("OSLeft", "OSRight") and never sets metaKey
// for it, so whether it is held is followed from its own presses and releases, on the whole
// window: it may go down before a field has the focus. Answers whether it is held now.
export function followSuperKey(win) {
  const held = new Set();
  const follow = (down) => (event) => {
    if (!SUPER_CODES.has(event.code)) return;
    if (down) held.add(event.code);
    else held.delete(event.code);
  };
  win.addEventListener("keydown", follow(true), true);
  win.addEventListener("keyup", follow(false), true);
  // A release made while another window has the keyboard never reaches the page.
  win.addEventListener("blur", () => held.clear());
  return () => held.size > 0;
}

// superHeld: the Super key is down (followSuperKey), which the event itself may not tell.
export function readKeyPress(event, superHeld = false) {
  const code = event.code;
  const meta = event.metaKey || superHeld;
  if (MODIFIER_CODE_PREFIXES.some((prefix) => code.startsWith(prefix))) return NOTHING;
  if (code === "Backspace") return RESET;
  if (code === "Tab" && !event.ctrlKey && !event.altKey && !meta) return MOVE_FOCUS;
  if (code === "Escape") return NOTHING;
  const parts = [];
  if (event.ctrlKey) parts.push("Ctrl");
  if (event.altKey) parts.push("Alt");
  if (event.shiftKey) parts.push("Shift");
  if (meta) parts.push("Meta");
  parts.push(keyName(code));
  return { kind: "combo", text: parts.join("+") };
}
