import { beforeEach, describe, expect, it, vi } from "vitest";

async function loadStore() {
  vi.resetModules();
  return (await import("./uiStore")).useUiStore;
}

beforeEach(() => {
  localStorage.clear();
  document.documentElement.className = "";
  document.body.className = "";
});

describe("zoom", () => {
  it("uses plain floating-point sums and stops at the bounds", async () => {
    const store = await loadStore();
    store.getState().zoomIn();
    store.getState().zoomIn();
    expect(store.getState().zoomLevel).toBe(1.2000000000000002);
    for (let i = 0; i < 8; i++) store.getState().zoomIn();
    expect(store.getState().zoomLevel).toBe(2);
    store.getState().zoomIn();
    expect(store.getState().zoomLevel).toBe(2);

    store.getState().resetZoom();
    for (let i = 0; i < 5; i++) store.getState().zoomOut();
    expect(store.getState().zoomLevel).toBe(0.5000000000000001);
    store.getState().zoomOut();
    expect(store.getState().zoomLevel).toBe(0.5);
    store.getState().zoomOut();
    expect(store.getState().zoomLevel).toBe(0.5);
  });
});

describe("themes", () => {
  it("starts with the stored theme and cycles, applying and storing each", async () => {
    localStorage.setItem("vorn-theme", "tokyo-night");
    const store = await loadStore();
    expect(store.getState().theme).toBe("tokyo-night");
    store.getState().cycleTheme();
    expect(store.getState().theme).toBe("light");
    expect(localStorage.getItem("vorn-theme")).toBe("light");
    expect([...document.body.classList]).toEqual(["light"]);
    store.getState().setTheme("dracula");
    expect([...document.documentElement.classList].sort()).toEqual(["dark", "theme-dracula"]);
    expect(localStorage.getItem("vorn-theme")).toBe("dracula");
  });

  it("moves from an unknown current theme to the first", async () => {
    const store = await loadStore();
    store.setState({ theme: "gone" });
    store.getState().cycleTheme();
    expect(store.getState().theme).toBe("light");
  });
});

describe("toggles", () => {
  it("invert the sidebar and the global code collapse", async () => {
    const store = await loadStore();
    store.getState().toggleSidebar();
    store.getState().toggleAllCodeCollapsed();
    expect([store.getState().sidebarOpen, store.getState().allCodeCollapsed]).toEqual([false, true]);
  });
});
