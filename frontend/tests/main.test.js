import { expect, test, vi } from "vitest";

test("the placeholder hands the window to the web service without a history entry", async () => {
  const replace = vi.spyOn(window.location, "replace").mockImplementation(() => {});
  const assign = vi.spyOn(window.location, "assign").mockImplementation(() => {});
  await import("../src/main.js");
  expect(replace).toHaveBeenCalledExactlyOnceWith("http://web.invalid");
  expect(assign).not.toHaveBeenCalled();
});
