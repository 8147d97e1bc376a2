import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";

import { readKeyPress } from "../src/settings/hotkey.js";
import { startSettingsPage } from "../src/settings/page.js";

const PAGE = readFileSync(resolve(import.meta.dirname, "../settings.html"), "utf8");
const PROMPT = "— press a key combo —";

const STORED = {
  click_through: false,
  opacity: 0.87,
  autostart: true,
  hotkey_toggle: "Ctrl+M",
  hotkey_click_through: "Ctrl+Shift+M",
};

// A page-side invoke answered by handlers per command; a command without one fails with the
// dispatcher's text. Each handler gets the call's arguments and returns the reply or a
// promise of it.
function fakeNative(handlers) {
  const calls = [];
  const invoke = (command, args = {}) => {
    calls.push({ command, args });
    const handler = handlers[command];
    if (!handler) return Promise.reject(`Command ${command} not found`);
    return Promise.resolve().then(() => handler(args));
  };
  const patches = () =>
    calls.filter((c) => c.command === "update_settings").map((c) => c.args.patch);
  return { invoke, calls, patches };
}

// Stores every key it is sent and answers with the whole record, as update_settings does.
function storingNative(initial = STORED, extra = {}) {
  let stored = { ...initial };
  return fakeNative({
    get_settings: () => stored,
    "plugin:app|version": () => "0.5.17",
    update_settings: ({ patch }) => {
      stored = { ...stored, ...patch };
      return stored;
    },
    ...extra,
  });
}

function settle() {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

async function openPage(native) {
  const parsed = new DOMParser().parseFromString(PAGE, "text/html");
  document.body.innerHTML = parsed.body.innerHTML;
  const controls = startSettingsPage(document, native.invoke);
  await settle();
  return controls;
}

function press(field, code, modifiers = {}, type = "keydown") {
  const { key = code, ctrl = false, shift = false, alt = false, meta = false } = modifiers;
  const event = new KeyboardEvent(type, {
    code,
    key,
    ctrlKey: ctrl,
    shiftKey: shift,
    altKey: alt,
    metaKey: meta,
    bubbles: true,
    cancelable: true,
  });
  field.dispatchEvent(event);
  return event;
}

// What WebKitGTK sends for Tab: Shift+Tab comes as the key ISO_Left_Tab, which it names
// "Unidentified"; only the code says Tab.
function tabKey(shift = false) {
  return { key: shift ? "Unidentified" : "Tab", shift };
}

function release(field, code, modifiers = {}) {
  return press(field, code, modifiers, "keyup");
}

// Colours as the engine writes them back, so hex and rgb() forms compare equal.
function normalColour(value) {
  const probe = document.createElement("span");
  probe.style.color = value;
  return probe.style.color;
}

afterEach(() => {
  vi.restoreAllMocks();
});

describe("loading the page", () => {
  test("fills the form and the footer from the native side", async () => {
    const native = storingNative();
    const c = await openPage(native);
    expect(native.calls.map((call) => call.command).sort()).toEqual([
      "get_settings",
      "plugin:app|version",
    ]);
    expect(c.opacityNum.textContent).toBe("87%");
    expect(c.opacity.value).toBe("0.85");
    expect(c.clickThrough.checked).toBe(false);
    expect(c.autostart.checked).toBe(true);
    expect(c.hotkeyToggle.value).toBe("Ctrl+M");
    expect(c.hotkeyClickThrough.value).toBe("Ctrl+Shift+M");
    expect(c.versionFooter.textContent).toBe("varnek_map overlay v0.5.17");
  });

  test.each([
    [0.87, "0.85", "87%"],
    [0.875, "0.90", "88%"],
    [0.1, "0.10", "10%"],
    [1, "1.00", "100%"],
    [0.5, "0.50", "50%"],
  ])("opacity %s puts the slider on %s and reads %s", async (opacity, slider, readOut) => {
    const c = await openPage(storingNative({ ...STORED, opacity }));
    expect(c.opacity.value).toBe(slider);
    expect(c.opacityNum.textContent).toBe(readOut);
  });

  test("missing hotkeys show their defaults", async () => {
    const { hotkey_toggle, ...rest } = STORED;
    const c = await openPage(storingNative({ ...rest, hotkey_click_through: null }));
    expect(c.hotkeyToggle.value).toBe("Ctrl+M");
    expect(c.hotkeyClickThrough.value).toBe("Ctrl+Shift+M");
  });

  test("failed loads keep the initial state and log the settings failure", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    const c = await openPage(fakeNative({}));
    expect(logged).toHaveBeenCalledWith(
      "failed to load settings",
      "Command get_settings not found",
    );
    expect(c.opacity.value).toBe("0.55");
    expect(c.opacityNum.textContent).toBe("100%");
    expect(c.clickThrough.checked).toBe(false);
    expect(c.autostart.checked).toBe(false);
    expect(c.hotkeyToggle.value).toBe("");
    expect(c.hotkeyClickThrough.value).toBe("");
    expect(c.versionFooter.textContent).toBe("varnek_map overlay");
    expect(c.installUpdateBtn.hidden).toBe(true);
    expect(c.updateNotes.hidden).toBe(true);
  });
});

describe("changing a setting", () => {
  test("dragging only moves the read-out; releasing sends the slider's step", async () => {
    const native = storingNative();
    const c = await openPage(native);
    const loaded = c.opacity.value;
    c.opacity.value = "0.40";
    c.opacity.dispatchEvent(new Event("input"));
    expect(c.opacityNum.textContent).toBe("40%");
    expect(native.patches()).toEqual([]);

    c.opacity.value = loaded;
    c.opacity.dispatchEvent(new Event("change"));
    await settle();
    expect(native.patches()).toEqual([{ opacity: 0.85 }]);
    expect(c.opacityNum.textContent).toBe("85%");
  });

  test.each([
    ["clickThrough", "click_through", true],
    ["autostart", "autostart", false],
  ])("toggling %s sends %s alone", async (id, key, checked) => {
    const native = storingNative();
    const c = await openPage(native);
    c[id].checked = checked;
    c[id].dispatchEvent(new Event("change"));
    await settle();
    expect(native.patches()).toEqual([{ [key]: checked }]);
    expect(c[id].checked).toBe(checked);
  });
});

describe("a change that cannot be saved", () => {
  const UNSAVED =
    "the settings could not be saved: cannot write settings.json: Read-only file system; the " +
    "change holds until the overlay ends and is saved with the next change that can be";

  test.each([
    [
      "click-through",
      (c) => {
        c.clickThrough.checked = true;
        c.clickThrough.dispatchEvent(new Event("change"));
      },
      (c) => c.clickThrough.checked,
      true,
    ],
    [
      "the show/hide hotkey",
      (c) => {
        c.hotkeyToggle.focus();
        press(c.hotkeyToggle, "F9");
      },
      (c) => c.hotkeyToggle.value,
      "F9",
    ],
  ])("%s: the status line tells why and the control stays as set", async (_, change, shown, set) => {
    let saves = 0;
    const native = storingNative(STORED, {
      update_settings: () => (saves++ === 0 ? Promise.reject(UNSAVED) : STORED),
    });
    const c = await openPage(native);
    change(c);
    await settle();
    expect(c.updateStatus.textContent).toBe(UNSAVED);
    expect(normalColour(c.updateStatus.style.color)).toBe(normalColour("#f87171"));
    expect(shown(c)).toBe(set);

    // The next change that is saved takes the text away.
    c.autostart.checked = false;
    c.autostart.dispatchEvent(new Event("change"));
    await settle();
    expect(c.updateStatus.textContent).toBe("");
  });

  test("a check's result on the status line stays after a saved change", async () => {
    const native = storingNative(STORED, { check_for_updates: () => result({}) });
    const c = await openPage(native);
    c.checkUpdatesBtn.click();
    await settle();
    c.autostart.checked = false;
    c.autostart.dispatchEvent(new Event("change"));
    await settle();
    expect(c.updateStatus.textContent).toBe("up to date (v0.5.17)");
  });
});

describe("hotkey capture", () => {
  let native;
  let c;
  beforeEach(async () => {
    native = storingNative();
    c = await openPage(native);
  });

  test("modifiers alone wait; the full combination is sent once and the field let go", async () => {
    const field = c.hotkeyToggle;
    field.focus();
    expect(field.value).toBe(PROMPT);
    const ctrl = press(field, "ControlLeft", { key: "Control", ctrl: true });
    press(field, "ShiftLeft", { key: "Shift", ctrl: true, shift: true });
    expect(field.value).toBe(PROMPT);
    expect(native.patches()).toEqual([]);
    expect(ctrl.defaultPrevented).toBe(true);

    press(field, "KeyM", { key: "M", ctrl: true, shift: true });
    await settle();
    expect(native.patches()).toEqual([{ hotkey_toggle: "Ctrl+Shift+M" }]);
    expect(document.activeElement).not.toBe(field);
    expect(field.value).toBe("Ctrl+Shift+M");
  });

  test.each([
    ["hotkeyToggle", "hotkey_toggle", "Ctrl+M", {}],
    ["hotkeyToggle", "hotkey_toggle", "Ctrl+M", { ctrl: true, alt: true }],
    ["hotkeyClickThrough", "hotkey_click_through", "Ctrl+Shift+M", { shift: true }],
  ])("Backspace in %s resets to its default (%s)", async (id, key, fallback, modifiers) => {
    const stored = { ...STORED, hotkey_toggle: "F9", hotkey_click_through: "F10" };
    native = storingNative(stored);
    c = await openPage(native);
    c[id].focus();
    press(c[id], "Backspace", modifiers);
    await settle();
    expect(native.patches()).toEqual([{ [key]: fallback }]);
    expect(c[id].value).toBe(fallback);
    expect(document.activeElement).not.toBe(c[id]);
  });

  test("Escape and leaving the field put the old text back and send nothing", async () => {
    const field = c.hotkeyClickThrough;
    field.focus();
    press(field, "ShiftLeft", { key: "Shift", shift: true });
    press(field, "Escape");
    expect(field.value).toBe("Ctrl+Shift+M");
    expect(document.activeElement).not.toBe(field);

    field.focus();
    field.blur();
    expect(field.value).toBe("Ctrl+Shift+M");
    await settle();
    expect(native.patches()).toEqual([]);
  });

  test.each([
    ["Tab", false],
    ["Shift+Tab", true],
  ])("%s is left to the browser to move the focus and records nothing", async (_, shift) => {
    for (const field of [c.hotkeyToggle, c.hotkeyClickThrough]) {
      field.focus();
      const tab = press(field, "Tab", tabKey(shift));
      expect(tab.defaultPrevented).toBe(false);
      expect(field.value).toBe(PROMPT);
      // The focus leaves the field as the browser moves it on.
      field.blur();
      expect(field.value).not.toBe(PROMPT);
    }
    await settle();
    expect(native.patches()).toEqual([]);
    expect(c.hotkeyToggle.value).toBe("Ctrl+M");
    expect(c.hotkeyClickThrough.value).toBe("Ctrl+Shift+M");
  });

  test("Ctrl+Tab is a combination like any other", async () => {
    c.hotkeyToggle.focus();
    const tab = press(c.hotkeyToggle, "Tab", { key: "Tab", ctrl: true });
    expect(tab.defaultPrevented).toBe(true);
    await settle();
    expect(native.patches()).toEqual([{ hotkey_toggle: "Ctrl+Tab" }]);
  });

  // WebKitGTK tells Super by its code alone: metaKey stays false.
  test.each([
    ["Super+K", [["OSLeft"], ["KeyK"]], "Meta+K"],
    [
      "Ctrl+Super+K",
      [
        ["ControlLeft", { ctrl: true }],
        ["OSRight", { ctrl: true }],
        ["KeyK", { ctrl: true }],
      ],
      "Ctrl+Meta+K",
    ],
    ["Super+Tab", [["OSLeft"], ["Tab"]], "Meta+Tab"],
    [
      "Super+Shift+F8, Super pressed first",
      [["MetaLeft"], ["ShiftLeft", { shift: true }], ["F8", { shift: true }]],
      "Shift+Meta+F8",
    ],
  ])("%s is recorded with Meta", async (_, presses, text) => {
    const field = c.hotkeyToggle;
    field.focus();
    let last;
    for (const [code, modifiers] of presses) last = press(field, code, modifiers);
    expect(last.defaultPrevented).toBe(true);
    await settle();
    expect(native.patches()).toEqual([{ hotkey_toggle: text }]);
  });

  test("Super held before the field counts; released or lost with the window, not", async () => {
    press(document.body, "OSLeft");
    c.hotkeyToggle.focus();
    press(c.hotkeyToggle, "KeyK");
    release(document.body, "OSLeft");
    c.hotkeyClickThrough.focus();
    press(c.hotkeyClickThrough, "KeyK");
    press(document.body, "OSRight");
    window.dispatchEvent(new Event("blur"));
    c.hotkeyToggle.focus();
    press(c.hotkeyToggle, "KeyJ");
    await settle();
    expect(native.patches()).toEqual([
      { hotkey_toggle: "Meta+K" },
      { hotkey_click_through: "K" },
      { hotkey_toggle: "J" },
    ]);
  });

  test("a combination the native side refuses is sent, then the stored one shows", async () => {
    native = storingNative(STORED, { update_settings: () => STORED });
    c = await openPage(native);
    c.hotkeyToggle.focus();
    press(c.hotkeyToggle, "Tab", { key: "Tab", ctrl: true, alt: true, shift: true, meta: true });
    expect(c.hotkeyToggle.value).toBe("Ctrl+Alt+Shift+Meta+Tab");
    await settle();
    expect(native.patches()).toEqual([{ hotkey_toggle: "Ctrl+Alt+Shift+Meta+Tab" }]);
    expect(c.hotkeyToggle.value).toBe("Ctrl+M");
  });
});

// An UpdateCheckResult: up to date, unless fields say otherwise.
const result = (fields) => ({
  available: false,
  current_version: "0.5.17",
  new_version: null,
  notes: null,
  error: null,
  ...fields,
});

// The engine's own Tab does nothing under happy-dom: a Tab that the page does not take would
// be the engine's, so only those it takes move the focus here.
function tab(shift = false) {
  return press(document.activeElement ?? document.body, "Tab", tabKey(shift));
}

describe("the keyboard's place after the page takes the focus", () => {
  let native;
  let c;
  beforeEach(async () => {
    native = storingNative();
    c = await openPage(native);
  });

  test.each([
    ["recorded", "KeyK"],
    ["reset", "Backspace"],
    ["escaped", "Escape"],
  ])("after a hotkey is %s, Tab goes on after the field, Shift+Tab before it", async (_, code) => {
    for (const [shift, next] of [
      [false, c.hotkeyClickThrough],
      [true, c.clickThrough],
    ]) {
      c.hotkeyToggle.focus();
      press(c.hotkeyToggle, code, { key: code });
      expect(document.activeElement).not.toBe(c.hotkeyToggle);
      expect(tab(shift).defaultPrevented).toBe(true);
      expect(document.activeElement).toBe(next);
    }
  });

  test("a click after the field lets the engine's Tab go its own way", async () => {
    c.hotkeyClickThrough.focus();
    press(c.hotkeyClickThrough, "KeyK");
    document.body.dispatchEvent(new MouseEvent("mousedown", { bubbles: true }));
    expect(tab().defaultPrevented).toBe(false);
  });

  test("the check button keeps the place while disabled and gets the focus back", async () => {
    const pending = [];
    native = storingNative(STORED, {
      check_for_updates: () => new Promise((resolve) => pending.push(resolve)),
    });
    c = await openPage(native);
    const button = c.checkUpdatesBtn;
    button.focus();
    button.click();
    await settle();
    expect(button.disabled).toBe(true);
    expect(document.activeElement).not.toBe(button);
    expect(tab(true).defaultPrevented).toBe(true);
    expect(document.activeElement).toBe(c.autostart);
    pending.shift()(result({}));
    await settle();
    // The user went elsewhere meanwhile: the focus stays there.
    expect(document.activeElement).toBe(c.autostart);

    button.focus();
    button.click();
    await settle();
    pending.shift()(result({}));
    await settle();
    expect(button.disabled).toBe(false);
    expect(document.activeElement).toBe(button);
  });
});

test("a failed install gives the focus back to the install button", async () => {
  let fail;
  const native = storingNative(STORED, {
    check_for_updates: () => result({ available: true, new_version: "0.6.0" }),
    install_update: () => new Promise((_, reject) => (fail = reject)),
  });
  const c = await openPage(native);
  c.checkUpdatesBtn.click();
  await settle();
  const button = c.installUpdateBtn;
  button.focus();
  button.click();
  await settle();
  expect(button.disabled).toBe(true);
  expect(document.activeElement).not.toBe(button);
  fail("install failed: signature mismatch");
  await settle();
  expect(button.disabled).toBe(false);
  expect(document.activeElement).toBe(button);
});

describe("reading a key press", () => {
  const key = (code, mods = {}) => ({
    code,
    ctrlKey: false,
    shiftKey: false,
    altKey: false,
    metaKey: false,
    ...mods,
  });

  test.each([
    [key("Digit1", { shiftKey: true, ctrlKey: true }), "Ctrl+Shift+1"],
    [key("Numpad5", { altKey: true }), "Alt+Numpad5"],
    [key("NumpadAdd"), "NumpadAdd"],
    [key("F8"), "F8"],
    [key("F12", { metaKey: true }), "Meta+F12"],
    [key("KeyQ", { altKey: true, ctrlKey: true }), "Ctrl+Alt+Q"],
    [key("Space", { ctrlKey: true }), "Ctrl+Space"],
    [key("Enter"), "Enter"],
    [key("ArrowUp", { shiftKey: true }), "Shift+ArrowUp"],
    [key("Minus"), "Minus"],
    [key("Tab", { altKey: true, shiftKey: true }), "Alt+Shift+Tab"],
    [key("Tab", { metaKey: true }), "Meta+Tab"],
  ])("%o gives %s", (event, text) => {
    expect(readKeyPress(event)).toEqual({ kind: "combo", text });
  });

  test.each([
    [key("KeyK"), "Meta+K"],
    [key("KeyK", { ctrlKey: true }), "Ctrl+Meta+K"],
    [key("Tab"), "Meta+Tab"],
    [key("KeyK", { metaKey: true }), "Meta+K"],
  ])("%o with Super held gives %s", (event, text) => {
    expect(readKeyPress(event, true)).toEqual({ kind: "combo", text });
  });

  const nothing = ["ControlLeft", "ControlRight", "ShiftLeft", "AltRight", "MetaLeft", "OSLeft"];
  test.each([...nothing, "Escape"])("%s alone gives nothing", (code) => {
    expect(readKeyPress(key(code, { ctrlKey: true }))).toEqual({ kind: "nothing" });
  });

  test.each([key("Tab"), key("Tab", { shiftKey: true })])("%o moves the focus", (event) => {
    expect(readKeyPress(event)).toEqual({ kind: "move-focus" });
  });

  test("Backspace resets whatever is held", () => {
    expect(readKeyPress(key("Backspace"))).toEqual({ kind: "reset" });
    expect(readKeyPress(key("Backspace", { ctrlKey: true, shiftKey: true }))).toEqual({
      kind: "reset",
    });
  });
});

describe("updates", () => {
  function deferred() {
    let resolve;
    let reject;
    const promise = new Promise((res, rej) => {
      resolve = res;
      reject = rej;
    });
    return { promise, resolve, reject };
  }

  test.each([
    [result({ error: "check failed: offline" }), "error: check failed: offline", "#f87171", false],
    [
      result({ available: true, new_version: "0.6.0", notes: "Faster map." }),
      "v0.6.0 available (you have v0.5.17)",
      "#22c55e",
      true,
    ],
    [result({}), "up to date (v0.5.17)", "#7d7088", false],
  ])("a check answering %o shows %s", async (reply, text, hex, offered) => {
    const native = storingNative(STORED, { check_for_updates: () => reply });
    const c = await openPage(native);
    c.checkUpdatesBtn.click();
    await settle();
    expect(c.updateStatus.textContent).toBe(text);
    expect(normalColour(c.updateStatus.style.color)).toBe(normalColour(hex));
    expect(c.installUpdateBtn.hidden).toBe(!offered);
    expect(c.updateNotes.hidden).toBe(!offered);
    if (offered) expect(c.updateNotes.textContent).toBe("Faster map.");
    expect(c.checkUpdatesBtn.disabled).toBe(false);
  });

  test("a long error breaks after the slashes of its URL", async () => {
    const error = "error sending request for url (http://127.0.0.1:47811/downloads/latest.json)";
    const native = storingNative(STORED, { check_for_updates: () => result({ error }) });
    const c = await openPage(native);
    c.checkUpdatesBtn.click();
    await settle();
    expect(c.updateStatus.textContent).toBe(`error: ${error}`);
    expect(c.updateStatus.innerHTML).toBe(
      "error: error sending request for url (http://<wbr>127.0.0.1:47811/<wbr>downloads/<wbr>" +
        "latest.json)",
    );
  });

  test("a failed call shows its text", async () => {
    const c = await openPage(storingNative(STORED, { check_for_updates: undefined }));
    c.checkUpdatesBtn.click();
    await settle();
    expect(c.updateStatus.textContent).toBe("error: Command check_for_updates not found");
    expect(normalColour(c.updateStatus.style.color)).toBe(normalColour("#f87171"));
    expect(c.checkUpdatesBtn.disabled).toBe(false);
  });

  test("no notes: install alone; a new check hides both until it answers", async () => {
    const answers = [result({ available: true, new_version: "0.6.0", notes: "" })];
    const pending = deferred();
    const native = storingNative(STORED, {
      check_for_updates: () => answers.shift() ?? pending.promise,
    });
    const c = await openPage(native);
    c.checkUpdatesBtn.click();
    await settle();
    expect(c.installUpdateBtn.hidden).toBe(false);
    expect(c.updateNotes.hidden).toBe(true);

    c.checkUpdatesBtn.click();
    await settle();
    expect(c.checkUpdatesBtn.disabled).toBe(true);
    expect(c.updateStatus.textContent).toBe("checking…");
    expect(c.installUpdateBtn.hidden).toBe(true);
    expect(c.updateNotes.hidden).toBe(true);

    pending.resolve(result({ available: true, new_version: "0.6.1", notes: "Fixes." }));
    await settle();
    expect(c.updateStatus.textContent).toBe("v0.6.1 available (you have v0.5.17)");
    expect(c.installUpdateBtn.hidden).toBe(false);
    expect(c.updateNotes.hidden).toBe(false);
    expect(c.updateNotes.textContent).toBe("Fixes.");
  });

  test.each(["no update available", "install failed: signature mismatch"])(
    "an install failing with %s gives the button back",
    async (failure) => {
      const pending = deferred();
      const native = storingNative(STORED, {
        check_for_updates: () => result({ available: true, new_version: "0.6.0" }),
        install_update: () => pending.promise,
      });
      const c = await openPage(native);
      c.checkUpdatesBtn.click();
      await settle();
      c.installUpdateBtn.click();
      await settle();
      expect(c.installUpdateBtn.disabled).toBe(true);
      expect(c.installUpdateBtn.textContent).toBe("Installing… app will restart");

      pending.reject(failure);
      await settle();
      expect(native.calls.filter((call) => call.command === "install_update")).toHaveLength(1);
      expect(c.installUpdateBtn.disabled).toBe(false);
      expect(c.installUpdateBtn.textContent).toBe("Install update and restart");
      expect(c.updateStatus.textContent).toBe(`install failed: ${failure}`);
      expect(normalColour(c.updateStatus.style.color)).toBe(normalColour("#f87171"));
    },
  );
});
