import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred, installMockBridge, sampleDocument, type MockBridge } from "@/test/mockBridge";

let mock: MockBridge;

async function loadStore(session?: object) {
  localStorage.clear();
  if (session) localStorage.setItem("vorn-documents", JSON.stringify({ state: session, version: 0 }));
  vi.resetModules();
  return (await import("./documentStore")).useDocumentStore;
}

const parses = () => mock.calls.filter((c) => c.command === "parse_markdown").map((c) => c.args.path);

beforeEach(() => {
  mock = installMockBridge();
  mock.on("parse_markdown", (args) => sampleDocument(String(args.path)));
});
afterEach(() => vi.restoreAllMocks());

describe("openDocument", () => {
  it("creates an active loading tab before waiting, then stores the parse and watches the file", async () => {
    const store = await loadStore();
    const answer = deferred<unknown>();
    mock.on("parse_markdown", () => answer.promise);
    const done = store.getState().openDocument("/docs/a.md");
    expect(store.getState().documents.get("/docs/a.md")).toEqual({
      path: "/docs/a.md", filename: "a.md", content: null, isLoading: true, error: null, scrollPosition: 0,
    });
    expect(store.getState().activeDocumentPath).toBe("/docs/a.md");
    expect(store.getState().openFilePaths).toEqual(["/docs/a.md"]);
    answer.resolve(sampleDocument("A"));
    await done;
    const rec = store.getState().documents.get("/docs/a.md")!;
    expect(rec.isLoading).toBe(false);
    expect(rec.content?.toc[0].text).toBe("A");
    expect(mock.calls.map((c) => c.command)).toEqual(["parse_markdown", "start_watching"]);
  });

  it("only activates and moves to the head of the recent list when already open", async () => {
    const store = await loadStore();
    await store.getState().openDocument("/a.md");
    await store.getState().openDocument("/b.md");
    await store.getState().openDocument("/a.md");
    expect(parses()).toEqual(["/a.md", "/b.md"]);
    expect(store.getState().activeDocumentPath).toBe("/a.md");
    expect(store.getState().recentFilePaths).toEqual(["/a.md", "/b.md"]);
    expect([...store.getState().documents.keys()]).toEqual(["/a.md", "/b.md"]);
  });

  it("keeps at most 15 recent paths without duplicates", async () => {
    const store = await loadStore();
    for (let i = 1; i <= 16; i++) await store.getState().openDocument(`/f${i}.md`);
    await store.getState().openDocument("/f10.md");
    const recent = store.getState().recentFilePaths;
    expect(recent).toHaveLength(15);
    expect(recent[0]).toBe("/f10.md");
    expect(recent).not.toContain("/f1.md");
    expect(new Set(recent).size).toBe(15);
  });

  it.each([
    ["an error result", () => { throw "Failed to read file: /gone.md"; }, "Error: Failed to read file: /gone.md"],
    ["a thrown error", () => { throw new TypeError("bridge broke"); }, "TypeError: bridge broke"],
  ])("records %s as the tab's error", async (_n, fail, text) => {
    const store = await loadStore();
    mock.on("parse_markdown", fail);
    await store.getState().openDocument("/gone.md");
    expect(store.getState().documents.get("/gone.md")).toMatchObject({ isLoading: false, error: text, content: null });
    expect(mock.calls.map((c) => c.command)).toEqual(["parse_markdown"]);
  });

  it("still shows a document whose watch fails", async () => {
    const store = await loadStore();
    mock.on("start_watching", () => { throw "Failed to watch file: nope"; });
    await store.getState().openDocument("/a.md");
    expect(store.getState().documents.get("/a.md")).toMatchObject({ error: null, isLoading: false });
  });

  it("drops a parse result whose tab was closed meanwhile", async () => {
    const store = await loadStore();
    const answer = deferred<unknown>();
    mock.on("parse_markdown", () => answer.promise);
    const done = store.getState().openDocument("/a.md");
    store.getState().closeDocument("/a.md");
    answer.resolve(sampleDocument());
    await done;
    expect(store.getState().documents.size).toBe(0);
    expect(store.getState().openFilePaths).toEqual([]);
  });
});

describe("closing tabs", () => {
  async function threeTabs() {
    const store = await loadStore();
    for (const p of ["/a.md", "/b.md", "/c.md"]) await store.getState().openDocument(p);
    return store;
  }

  it("activates the last remaining tab, not the neighbour, when the active one closes", async () => {
    const store = await threeTabs();
    store.getState().setActiveDocument("/a.md");
    store.getState().closeActiveTab();
    expect(store.getState().activeDocumentPath).toBe("/c.md");
    expect(store.getState().openFilePaths).toEqual(["/b.md", "/c.md"]);
    expect(mock.calls.at(-1)).toEqual({ command: "stop_watching", args: { path: "/a.md" } });
  });

  it("keeps the active tab when an inactive one closes", async () => {
    const store = await threeTabs();
    store.getState().setActiveDocument("/b.md");
    store.getState().closeDocument("/c.md");
    expect(store.getState().activeDocumentPath).toBe("/b.md");
    expect([...store.getState().documents.keys()]).toEqual(["/a.md", "/b.md"]);
  });

  it("leaves no active tab after the only one, and closeActiveTab then does nothing", async () => {
    const store = await loadStore();
    await store.getState().openDocument("/a.md");
    store.getState().closeActiveTab();
    expect(store.getState().activeDocumentPath).toBeNull();
    const calls = mock.calls.length;
    store.getState().closeActiveTab();
    expect(mock.calls.length).toBe(calls);
  });

  it("logs a thrown stop_watching failure and ignores an error result", async () => {
    const store = await threeTabs();
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    mock.on("stop_watching", () => { throw "Failed to stop"; });
    store.getState().closeDocument("/a.md");
    mock.on("stop_watching", () => { throw new Error("bridge gone"); });
    store.getState().closeDocument("/b.md");
    await new Promise((r) => setTimeout(r, 0));
    expect(error).toHaveBeenCalledTimes(1);
    expect(store.getState().openFilePaths).toEqual(["/c.md"]);
  });
});

describe("switching tabs", () => {
  it.each([
    // [active, action, expected]
    ["/c.md", "next", "/a.md"],
    ["/a.md", "next", "/b.md"],
    [null, "next", "/a.md"],
    ["/a.md", "prev", "/c.md"],
    ["/b.md", "prev", "/a.md"],
    [null, "prev", "/c.md"],
  ] as const)("from %s, %s goes to %s", async (active, action, expected) => {
    const store = await loadStore({ openFilePaths: ["/a.md", "/b.md", "/c.md"], activeDocumentPath: active, recentFilePaths: [] });
    if (action === "next") store.getState().switchToNextTab();
    else store.getState().switchToPrevTab();
    expect(store.getState().activeDocumentPath).toBe(expected);
  });

  it("does nothing without tabs or for an index out of range", async () => {
    const store = await loadStore({ openFilePaths: ["/a.md", "/b.md", "/c.md"], activeDocumentPath: "/b.md", recentFilePaths: [] });
    store.getState().switchToTabByIndex(8);
    store.getState().switchToTabByIndex(-1);
    expect(store.getState().activeDocumentPath).toBe("/b.md");
    store.getState().switchToTabByIndex(2);
    expect(store.getState().activeDocumentPath).toBe("/c.md");
    const empty = await loadStore();
    empty.getState().switchToNextTab();
    empty.getState().switchToPrevTab();
    expect(empty.getState().activeDocumentPath).toBeNull();
  });
});

describe("restoreSession", () => {
  it("reopens the stored tabs one parse at a time, then re-activates the stored active tab", async () => {
    const store = await loadStore({ openFilePaths: ["/a.md", "/b.md", "/c.md"], activeDocumentPath: "/b.md", recentFilePaths: ["/old.md"] });
    let inFlight = 0;
    let most = 0;
    mock.on("parse_markdown", async (args) => {
      most = Math.max(most, ++inFlight);
      await new Promise((r) => setTimeout(r, 1));
      inFlight--;
      return sampleDocument(String(args.path));
    });
    const restoring = store.getState().restoreSession();
    expect(store.getState().isRestoring).toBe(true);
    await store.getState().restoreSession(); // a second call while running returns at once
    await restoring;
    expect(most).toBe(1);
    expect(parses()).toEqual(["/a.md", "/b.md", "/c.md"]);
    const s = store.getState();
    expect([...s.documents.keys()]).toEqual(["/a.md", "/b.md", "/c.md"]);
    expect(s.openFilePaths).toEqual(["/a.md", "/b.md", "/c.md"]);
    expect(s.activeDocumentPath).toBe("/b.md");
    expect(s.recentFilePaths).toEqual(["/c.md", "/b.md", "/a.md", "/old.md"]);
    expect(s.isRestoring).toBe(false);
  });

  it("leaves the last restored tab active when the stored one is not among the tabs", async () => {
    const store = await loadStore({ openFilePaths: ["/a.md", "/b.md"], activeDocumentPath: "/zz.md", recentFilePaths: [] });
    await store.getState().restoreSession();
    expect(store.getState().activeDocumentPath).toBe("/b.md");
  });

  it("keeps a tab whose file has gone, with its error", async () => {
    const store = await loadStore({ openFilePaths: ["/gone.md", "/b.md"], activeDocumentPath: "/gone.md", recentFilePaths: [] });
    mock.on("parse_markdown", (args) => {
      if (args.path === "/gone.md") throw "Failed to read file: /gone.md";
      return sampleDocument();
    });
    await store.getState().restoreSession();
    expect(store.getState().documents.get("/gone.md")?.error).toBe("Error: Failed to read file: /gone.md");
    expect(store.getState().activeDocumentPath).toBe("/gone.md");
  });
});

describe("reloadDocument and scroll positions", () => {
  it("replaces only the content and keeps the rest of the record", async () => {
    const store = await loadStore();
    await store.getState().openDocument("/a.md");
    store.getState().setScrollPosition("/a.md", 420);
    mock.on("parse_markdown", () => sampleDocument("New"));
    await store.getState().reloadDocument("/a.md");
    expect(store.getState().documents.get("/a.md")).toMatchObject({ scrollPosition: 420, isLoading: false, error: null });
    expect(store.getState().documents.get("/a.md")?.content?.toc[0].text).toBe("New");
  });

  it("keeps the old content on an error and ignores paths that are not open", async () => {
    const store = await loadStore();
    await store.getState().openDocument("/a.md");
    const before = store.getState().documents.get("/a.md");
    mock.on("parse_markdown", () => { throw "Failed to read file: x"; });
    await store.getState().reloadDocument("/a.md");
    expect(store.getState().documents.get("/a.md")).toBe(before);
    const calls = mock.calls.length;
    await store.getState().reloadDocument("/other.md");
    expect(mock.calls.length).toBe(calls);
  });

  it("logs a thrown reload failure", async () => {
    const store = await loadStore();
    await store.getState().openDocument("/a.md");
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    mock.on("parse_markdown", () => { throw new Error("gone"); });
    await store.getState().reloadDocument("/a.md");
    expect(error).toHaveBeenCalledWith("Failed to reload document:", expect.any(Error));
  });

  it("leaves the map alone when the scrolled path is not open", async () => {
    const store = await loadStore();
    await store.getState().openDocument("/a.md");
    const map = store.getState().documents;
    store.getState().setScrollPosition("/nope.md", 10);
    expect(store.getState().documents).toBe(map);
  });
});
