// Turns one key press into the shortcut text the native shortcut parser reads. Physical key
// codes rather than key values, so that Shift+1 stays "Shift+1" and not "Shift+!".

const MODIFIER_CODE_PREFIXES = ["Control", "Shift", "Alt", "Meta", "OS"];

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

export function readKeyPress(event) {
  const code = event.code;
  if (MODIFIER_CODE_PREFIXES.some((prefix) => code.startsWith(prefix))) return NOTHING;
  if (code === "Backspace") return RESET;
  if (code === "Tab" && !event.ctrlKey && !event.altKey && !event.metaKey) return MOVE_FOCUS;
  if (code === "Escape") return NOTHING;
  const parts = [];
  if (event.ctrlKey) parts.push("Ctrl");
  if (event.altKey) parts.push("Alt");
  if (event.shiftKey) parts.push("Shift");
  if (event.metaKey) parts.push("Meta");
  parts.push(keyName(code));
  return { kind: "combo", text: parts.join("+") };
}
