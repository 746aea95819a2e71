import { afterEach, describe, expect, it, vi } from "vitest";

async function loadWith(platform: string | undefined, userAgent: string | undefined) {
  vi.resetModules();
  vi.spyOn(navigator, "platform", "get").mockReturnValue(platform as string);
  vi.spyOn(navigator, "userAgent", "get").mockReturnValue(userAgent as string);
  return import("./utils");
}

afterEach(() => vi.restoreAllMocks());

describe("isMac and modKeyLabel", () => {
  it.each([
    ["MacIntel", "Mozilla/5.0 (X11; Linux x86_64)", true, "⌘"],
    ["Linux x86_64", "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)", true, "⌘"],
    ["Linux x86_64", "Mozilla/5.0 (X11; Linux x86_64)", false, "Ctrl"],
    [undefined, undefined, false, "Ctrl"],
  ])("platform %s, agent %s → %s", async (platform, agent, mac, label) => {
    const utils = await loadWith(platform, agent);
    expect(utils.isMac).toBe(mac);
    expect(utils.modKeyLabel).toBe(label);
    expect(utils.formatShortcut("mod+Shift+/")).toBe(mac ? "⌘⇧/" : "Ctrl+Shift+/");
  });
});
