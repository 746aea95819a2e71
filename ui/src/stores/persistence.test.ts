import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installMockBridge } from "@/test/mockBridge";

// The stores read their items when their module loads, so each case loads them afresh.
async function loadStores() {
  vi.resetModules();
  const [{ useUiStore }, { useDocumentStore }] = await Promise.all([import("./uiStore"), import("./documentStore")]);
  return { useUiStore, useDocumentStore };
}

beforeEach(() => {
  localStorage.clear();
  installMockBridge();
});
afterEach(() => vi.restoreAllMocks());

describe("persisted stores", () => {
  it("write the exact compact version-0 form after every update", async () => {
    const { useUiStore, useDocumentStore } = await loadStores();
    expect(localStorage.getItem("vorn-settings")).toBeNull();
    useUiStore.getState().zoomIn();
    useUiStore.getState().zoomIn();
    expect(localStorage.getItem("vorn-settings")).toBe(
      '{"state":{"sidebarOpen":true,"sidebarWidth":240,"zoomLevel":1.2000000000000002,"allCodeCollapsed":false},"version":0}',
    );
    useUiStore.getState().setTheme("nord");
    expect(localStorage.getItem("vorn-settings")).not.toContain("theme");
    expect(localStorage.getItem("vorn-theme")).toBe("nord");

    useDocumentStore.getState().setActiveDocument("/x.md");
    expect(localStorage.getItem("vorn-documents")).toBe(
      '{"state":{"openFilePaths":[],"activeDocumentPath":"/x.md","recentFilePaths":[]},"version":0}',
    );
  });

  it("merge a partial stored state over the defaults and write nothing while reading", async () => {
    const stored = '{"state":{"zoomLevel":1.5},"version":0}';
    localStorage.setItem("vorn-settings", stored);
    const { useUiStore } = await loadStores();
    const s = useUiStore.getState();
    expect([s.sidebarOpen, s.sidebarWidth, s.zoomLevel, s.allCodeCollapsed]).toEqual([true, 240, 1.5, false]);
    expect(localStorage.getItem("vorn-settings")).toBe(stored);
  });

  it("restore the session fields and replace stored lists whole", async () => {
    localStorage.setItem(
      "vorn-documents",
      JSON.stringify({ state: { openFilePaths: ["/a.md", "/b.md"], activeDocumentPath: "/b.md", recentFilePaths: ["/r.md"], documents: { bad: 1 }, isRestoring: true } }),
    );
    const { useDocumentStore } = await loadStores();
    const s = useDocumentStore.getState();
    expect(s.openFilePaths).toEqual(["/a.md", "/b.md"]);
    expect(s.activeDocumentPath).toBe("/b.md");
    expect(s.recentFilePaths).toEqual(["/r.md"]);
    // Only the persisted fields are taken from storage.
    expect(s.documents).toBeInstanceOf(Map);
    expect(s.documents.size).toBe(0);
    expect(s.isRestoring).toBe(false);
  });

  it("ignore another version with an error, then replace it in the version-0 form", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    localStorage.setItem("vorn-settings", '{"state":{"zoomLevel":1.5,"sidebarOpen":false},"version":1}');
    const { useUiStore } = await loadStores();
    expect(useUiStore.getState().zoomLevel).toBe(1);
    expect(useUiStore.getState().sidebarOpen).toBe(true);
    expect(error).toHaveBeenCalled();
    useUiStore.getState().toggleAllCodeCollapsed();
    expect(localStorage.getItem("vorn-settings")).toBe(
      '{"state":{"sidebarOpen":true,"sidebarWidth":240,"zoomLevel":1,"allCodeCollapsed":true},"version":0}',
    );
  });

  it.each([
    ["not JSON", "{state:"],
    ["a string state", '{"state":"zoomLevel","version":0}'],
    ["a null item", "null"],
  ])("keep the defaults silently for %s", async (_name, text) => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    localStorage.setItem("vorn-settings", text);
    const { useUiStore } = await loadStores();
    expect(useUiStore.getState().zoomLevel).toBe(1);
    expect(error).not.toHaveBeenCalled();
  });

  it("accept a stored state without a version number", async () => {
    localStorage.setItem("vorn-settings", '{"state":{"sidebarOpen":false}}');
    const { useUiStore } = await loadStores();
    expect(useUiStore.getState().sidebarOpen).toBe(false);
  });

  it("keep the default of a stored field with the wrong type", async () => {
    localStorage.setItem("vorn-documents", '{"state":{"openFilePaths":"oops","recentFilePaths":["/r.md"]},"version":0}');
    const { useDocumentStore } = await loadStores();
    expect(useDocumentStore.getState().openFilePaths).toEqual([]);
    expect(useDocumentStore.getState().recentFilePaths).toEqual(["/r.md"]);
  });

  it("work in memory and warn when there is no local storage", async () => {
    vi.spyOn(window, "localStorage", "get").mockImplementation(() => {
      throw new Error("denied");
    });
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { useUiStore } = await loadStores();
    useUiStore.getState().zoomOut();
    expect(useUiStore.getState().zoomLevel).toBe(0.9);
    expect(warn).toHaveBeenCalledTimes(1);
  });
});
