import { describe, expect, it, vi } from "vitest";
import { installPageHandlers } from "./pageHandlers";

describe("page-wide handlers", () => {
  installPageHandlers();

  it("suppresses the context menu everywhere", () => {
    const p = document.body.appendChild(document.createElement("p"));
    const event = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
    p.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
  });

  it("logs uncaught errors and unhandled rejections and suppresses their default", () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const boom = new Error("boom");
    const e1 = new ErrorEvent("error", { error: boom, cancelable: true });
    window.dispatchEvent(e1);
    expect(error).toHaveBeenCalledWith("Global error caught:", boom);
    expect(e1.defaultPrevented).toBe(true);
    const e2 = new Event("unhandledrejection", { cancelable: true }) as Event & { reason?: unknown };
    e2.reason = "nope";
    window.dispatchEvent(e2);
    expect(error).toHaveBeenCalledWith("Unhandled promise rejection:", "nope");
    expect(e2.defaultPrevented).toBe(true);
    error.mockRestore();
  });

  it("scrolls the window back to the origin", () => {
    const scrollTo = vi.spyOn(window, "scrollTo").mockImplementation(() => {});
    vi.spyOn(window, "scrollY", "get").mockReturnValue(30);
    window.dispatchEvent(new Event("scroll"));
    expect(scrollTo).toHaveBeenCalledWith(0, 0);
    vi.restoreAllMocks();
  });
});
