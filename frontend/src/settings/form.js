// Fills the form from a Settings record. The form always shows what the native side stored,
// so every reply to a change comes back through here.

export const DEFAULT_HOTKEY_TOGGLE = "Ctrl+M";
export const DEFAULT_HOTKEY_CLICK_THROUGH = "Ctrl+Shift+M";
export const HOTKEY_PROMPT = "— press a key combo —";

// A hotkey field is as wide as its text in its monospace font (the style sheet reads --chars),
// and never narrower than the prompt, so that the field keeps its width while a combo is
// pressed and both show whole.
export function showHotkey(field, text) {
  field.value = text;
  field.style.setProperty("--chars", String(Math.max(text.length, HOTKEY_PROMPT.length)));
  fitHotkey(field);
}

// A text wider than the widest field its row allows (a long combination under a large system
// font) is set smaller until it shows whole, as the field then narrows with its font; glyphs do
// not shrink quite in proportion, hence the margin.
export function fitHotkey(field) {
  field.style.removeProperty("font-size");
  const style = field.ownerDocument.defaultView.getComputedStyle(field);
  const padding = parseFloat(style.paddingLeft) + parseFloat(style.paddingRight);
  const overflow = (field.scrollWidth - padding) / (field.clientWidth - padding);
  if (!(overflow > 1)) return;
  const size = (parseFloat(style.fontSize) / overflow) * 0.95;
  field.style.fontSize = `${Math.floor(size * 10) / 10}px`;
}

export function percentText(opacity) {
  return `${Math.round(opacity * 100)}%`;
}

// The slider's own grid (min, max, step from the markup), nearest step, ties upwards as a
// range input rounds. Done here so that the value sent on release is a grid step whatever
// the web engine does with an off-grid value.
export function snapToSlider(slider, value) {
  const min = Number(slider.min);
  const max = Number(slider.max);
  const step = Number(slider.step);
  const clamped = Math.min(max, Math.max(min, value));
  const steps = Math.floor((clamped - min) / step + 0.5);
  const decimals = (slider.step.split(".")[1] ?? "").length;
  return Math.min(max, min + steps * step).toFixed(decimals);
}

export function fillForm(controls, settings) {
  if (Number.isFinite(settings.opacity)) {
    controls.opacity.value = snapToSlider(controls.opacity, settings.opacity);
    controls.opacityNum.textContent = percentText(settings.opacity);
  }
  controls.clickThrough.checked = settings.click_through === true;
  controls.autostart.checked = settings.autostart === true;
  showHotkey(controls.hotkeyToggle, settings.hotkey_toggle ?? DEFAULT_HOTKEY_TOGGLE);
  showHotkey(
    controls.hotkeyClickThrough,
    settings.hotkey_click_through ?? DEFAULT_HOTKEY_CLICK_THROUGH,
  );
}
