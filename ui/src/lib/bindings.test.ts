import { beforeEach, describe, expect, it } from "vitest";
import { installMockBridge, type MockBridge } from "@/test/mockBridge";
import { commandBindings } from "./bindings";

let mock: MockBridge;
beforeEach(() => {
  mock = installMockBridge();
});

describe("commandBindings", () => {
  it("calls each command with its named arguments", async () => {
    await commandBindings.openFile();
    await commandBindings.openUrl("https://example.org");
    await commandBindings.exportHtml("<p>x</p>", "Notes.html");
    await commandBindings.parseMarkdown("/a.md");
    await commandBindings.startWatching("/a.md");
    await commandBindings.stopWatching("/a.md");
    await commandBindings.getPendingFiles();
    expect(mock.calls).toEqual([
      { command: "open_file", args: {} },
      { command: "open_url", args: { url: "https://example.org" } },
      { command: "export_html", args: { content: "<p>x</p>", defaultName: "Notes.html" } },
      { command: "parse_markdown", args: { path: "/a.md" } },
      { command: "start_watching", args: { path: "/a.md" } },
      { command: "stop_watching", args: { path: "/a.md" } },
      { command: "get_pending_files", args: {} },
    ]);
  });

  it("wraps answers and command error strings in the envelope", async () => {
    mock.on("open_file", () => "/picked.md");
    expect(await commandBindings.openFile()).toEqual({ status: "ok", data: "/picked.md" });
    mock.on("open_file", () => null);
    expect(await commandBindings.openFile()).toEqual({ status: "ok", data: null });
    mock.on("parse_markdown", () => {
      throw "Failed to read file: No such file or directory (os error 2)";
    });
    expect(await commandBindings.parseMarkdown("/gone.md")).toEqual({
      status: "error",
      error: "Failed to read file: No such file or directory (os error 2)",
    });
  });

  it("throws failures of the call machinery on", async () => {
    mock.on("start_watching", () => {
      throw new TypeError("cannot serialise");
    });
    await expect(commandBindings.startWatching("/a.md")).rejects.toThrow(TypeError);
    window.__VORN__ = undefined;
    await expect(commandBindings.openFile()).rejects.toBeInstanceOf(Error);
  });

  it("hands getPendingFiles' list and rejections over unchanged", async () => {
    mock.on("get_pending_files", () => ["/a.md", "/b.md"]);
    expect(await commandBindings.getPendingFiles()).toEqual(["/a.md", "/b.md"]);
    mock.on("get_pending_files", () => {
      throw "boom";
    });
    await expect(commandBindings.getPendingFiles()).rejects.toBe("boom");
  });
});
