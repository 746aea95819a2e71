import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { deferred, installMockBridge, sampleDocument, type MockBridge } from "@/test/mockBridge";

vi.mock("@/components/renderer/DocumentView", () => ({ DocumentView: () => <article /> }));

// The dialog slots report their flags so the root's wiring can be seen.
vi.mock("@/components/dialogs/AboutDialog", () => ({
  AboutDialog: (p: { isOpen: boolean; isSplash: boolean; onClose: () => void }) =>
    p.isOpen ? <button data-testid="about" data-splash={String(p.isSplash)} onClick={p.onClose} /> : null,
}));
vi.mock("@/components/dialogs/ShortcutsDialog", () => ({
  ShortcutsDialog: (p: { isOpen: boolean }) => (p.isOpen ? <div data-testid="shortcuts" /> : null),
}));
vi.mock("@/components/dialogs/FaqDialog", () => ({
  FaqDialog: (p: { isOpen: boolean }) => (p.isOpen ? <div data-testid="faq" /> : null),
}));
vi.mock("@/components/dialogs/RecentFilesDialog", () => ({
  RecentFilesDialog: (p: { isOpen: boolean; recentFiles: string[] }) =>
    p.isOpen ? <div data-testid="recent">{p.recentFiles.join(",")}</div> : null,
}));

let mock: MockBridge;

// The first import of the application transforms its whole module graph, which on a busy machine
// can take longer than one test may; later imports (after resetModules) reuse the transforms.
beforeAll(async () => {
  await import("./App");
}, 60000);

async function start(opts: { splashShown?: boolean; session?: object; pending?: string[] } = {}) {
  vi.resetModules();
  localStorage.clear();
  if (opts.splashShown !== false) localStorage.setItem("vorn-splash-shown", "true");
  if (opts.session) localStorage.setItem("vorn-documents", JSON.stringify({ state: opts.session, version: 0 }));
  mock = installMockBridge();
  mock.on("parse_markdown", (args) => sampleDocument(String(args.path)));
  mock.on("get_pending_files", () => opts.pending ?? []);
  const { useDocumentStore } = await import("@/stores/documentStore");
  const { useUiStore } = await import("@/stores/uiStore");
  const { default: App } = await import("./App");
  const { ErrorBoundary } = await import("@/components/ErrorBoundary");
  const view = render(
    <ErrorBoundary>
      <App />
    </ErrorBoundary>,
  );
  await act(async () => {});
  return { useDocumentStore, useUiStore, view };
}

const key = (init: KeyboardEventInit) => {
  const event = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
  act(() => void document.dispatchEvent(event));
  return event;
};

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("start-up", () => {
  it("shows the splash once and marks it at once", async () => {
    await start({ splashShown: false });
    expect(screen.getByTestId("about").dataset.splash).toBe("true");
    expect(localStorage.getItem("vorn-splash-shown")).toBe("true");
    fireEvent.click(screen.getByTestId("about"));
    expect(screen.queryByTestId("about")).toBeNull();
    cleanup();
    await start({ splashShown: true });
    expect(screen.queryByTestId("about")).toBeNull();
  });

  it("restores the session before asking for pending files, which open side by side in order", async () => {
    const { useDocumentStore } = await start({
      session: { openFilePaths: ["/s.md"], activeDocumentPath: "/s.md", recentFilePaths: [] },
      pending: ["/p1.md", "/p2.md"],
    });
    const commands = mock.calls.map((c) => `${c.command}:${c.args.path ?? ""}`);
    expect(commands.indexOf("get_pending_files:")).toBeGreaterThan(commands.indexOf("start_watching:/s.md"));
    expect(useDocumentStore.getState().openFilePaths).toEqual(["/s.md", "/p1.md", "/p2.md"]);
    expect(useDocumentStore.getState().activeDocumentPath).toBe("/p2.md");
  });

  it("opens the parses of pending files without waiting for each other", async () => {
    vi.resetModules();
    localStorage.clear();
    localStorage.setItem("vorn-splash-shown", "true");
    mock = installMockBridge();
    const answers = new Map<string, ReturnType<typeof deferred<unknown>>>();
    mock.on("parse_markdown", (args) => {
      const d = deferred<unknown>();
      answers.set(String(args.path), d);
      return d.promise;
    });
    mock.on("get_pending_files", () => ["/p1.md", "/p2.md"]);
    const { default: App } = await import("./App");
    const { useDocumentStore } = await import("@/stores/documentStore");
    render(<App />);
    await act(async () => {});
    expect([...answers.keys()]).toEqual(["/p1.md", "/p2.md"]);
    expect(useDocumentStore.getState().activeDocumentPath).toBe("/p2.md");
  });

  it("opens the path of an open-file event, once even when also pending", async () => {
    const { useDocumentStore } = await start({ pending: ["/cli.md"] });
    await act(async () => mock.emit("open-file", "/cli.md"));
    await act(async () => mock.emit("open-file", "/later.md"));
    expect(useDocumentStore.getState().openFilePaths).toEqual(["/cli.md", "/later.md"]);
  });
});

describe("global shortcuts", () => {
  async function withTabs() {
    const app = await start({ pending: ["/a.md", "/b.md"] });
    await act(async () => {});
    return app;
  }

  it.each([
    [{ key: "1", ctrlKey: true }, "/a.md"],
    [{ key: "2", metaKey: true }, "/b.md"],
    [{ key: "3", ctrlKey: true }, "/b.md"],
    [{ key: "#", code: "Digit3", ctrlKey: true, shiftKey: true }, "/b.md"],
    [{ key: "}", code: "BracketRight", ctrlKey: true, shiftKey: true }, "/a.md"],
    [{ key: "{", code: "BracketLeft", ctrlKey: true, shiftKey: true }, "/a.md"],
  ])("%j leaves %s active", async (init, active) => {
    const { useDocumentStore } = await withTabs();
    key(init);
    expect(useDocumentStore.getState().activeDocumentPath).toBe(active);
  });

  it("wraps from the last tab to the first with mod+Shift+]", async () => {
    const { useDocumentStore } = await withTabs();
    const e = key({ key: "}", code: "BracketRight", ctrlKey: true, shiftKey: true });
    expect(e.defaultPrevented).toBe(true);
    expect(useDocumentStore.getState().activeDocumentPath).toBe("/a.md");
  });

  it("cycles the theme with mod+T but not with Shift", async () => {
    const { useUiStore } = await start();
    key({ key: "t", ctrlKey: true });
    expect(useUiStore.getState().theme).toBe("atom-one-light");
    const e = key({ key: "T", ctrlKey: true, shiftKey: true });
    expect(e.defaultPrevented).toBe(false);
    expect(useUiStore.getState().theme).toBe("atom-one-light");
    key({ key: "t" });
    expect(useUiStore.getState().theme).toBe("atom-one-light");
  });

  it.each([
    [{ key: "/", ctrlKey: true }, "shortcuts"],
    [{ key: "?", code: "Slash", ctrlKey: true, shiftKey: true }, "faq"],
    [{ key: "O", code: "KeyO", metaKey: true, shiftKey: true }, "recent"],
    [{ key: "i", ctrlKey: true }, "about"],
  ])("%j opens %s", async (init, id) => {
    await start();
    const e = key(init);
    expect(e.defaultPrevented).toBe(true);
    expect(screen.getByTestId(id)).toBeTruthy();
    if (id === "about") expect(screen.getByTestId("about").dataset.splash).toBe("false");
  });

  it("leaves other keys alone", async () => {
    await start();
    for (const init of [{ key: "o", ctrlKey: true }, { key: "w", ctrlKey: true }, { key: "i", altKey: true }]) {
      expect(key(init).defaultPrevented).toBe(false);
    }
  });
});

describe("menu events", () => {
  it("map to store actions and dialogs", async () => {
    const { useDocumentStore, useUiStore } = await start({ pending: ["/a.md"] });
    await act(async () => {});
    act(() => mock.emit("menu-zoom-in"));
    act(() => mock.emit("menu-zoom-in"));
    expect(useUiStore.getState().zoomLevel).toBe(1.2000000000000002);
    act(() => mock.emit("menu-zoom-out"));
    act(() => mock.emit("menu-reset-zoom"));
    expect(useUiStore.getState().zoomLevel).toBe(1);
    act(() => mock.emit("menu-toggle-sidebar"));
    expect(useUiStore.getState().sidebarOpen).toBe(false);
    act(() => mock.emit("menu-cycle-theme"));
    expect(useUiStore.getState().theme).toBe("atom-one-light");
    act(() => mock.emit("menu-open-recent"));
    expect(screen.getByTestId("recent").textContent).toBe("/a.md");
    act(() => mock.emit("menu-shortcuts"));
    act(() => mock.emit("menu-faq"));
    act(() => mock.emit("menu-about"));
    expect(screen.getByTestId("shortcuts") && screen.getByTestId("faq")).toBeTruthy();
    expect(screen.getByTestId("about").dataset.splash).toBe("false");
    act(() => mock.emit("menu-close-tab"));
    expect(useDocumentStore.getState().openFilePaths).toEqual([]);
  });

  it.each([
    ["a chosen file", () => "/chosen.md", ["/chosen.md"]],
    ["a cancelled dialog", () => null, []],
    ["a failed dialog", () => { throw "Failed to open dialog"; }, []],
  ])("menu-open-file with %s", async (_n, answer, opened) => {
    const { useDocumentStore } = await start();
    mock.on("open_file", answer);
    await act(async () => mock.emit("menu-open-file"));
    await act(async () => {});
    expect(useDocumentStore.getState().openFilePaths).toEqual(opened);
  });

  it("ends every subscription when the root is taken down", async () => {
    const { view } = await start();
    expect(mock.listenerCount("menu-faq")).toBe(1);
    view.unmount();
    for (const e of ["open-file", "menu-faq", "menu-zoom-in", "file-changed"]) expect(mock.listenerCount(e)).toBe(0);
  });
});

describe("drag and drop", () => {
  function fileWithPath(name: string, path?: string) {
    const f = new File(["x"], name);
    if (path) Object.defineProperty(f, "path", { value: path });
    return f;
  }

  async function drop(files: File[]) {
    const root = document.body.firstElementChild!.firstElementChild!;
    await act(async () => {
      fireEvent.drop(root, { dataTransfer: { files } });
    });
  }

  it("opens a.md, waits for it, then b.markdown; notes.txt is ignored", async () => {
    const { useDocumentStore } = await start();
    const first = deferred<unknown>();
    mock.on("parse_markdown", (args) => (args.path === "/d/a.md" ? first.promise : sampleDocument()));
    await drop([fileWithPath("a.md", "/d/a.md"), fileWithPath("notes.txt", "/d/notes.txt"), fileWithPath("b.markdown", "/d/b.markdown")]);
    expect(useDocumentStore.getState().openFilePaths).toEqual(["/d/a.md"]);
    await act(async () => first.resolve(sampleDocument()));
    await act(async () => {});
    expect(useDocumentStore.getState().openFilePaths).toEqual(["/d/a.md", "/d/b.markdown"]);
    expect(useDocumentStore.getState().activeDocumentPath).toBe("/d/b.markdown");
  });

  it("takes the paths from the shell when the dropped files carry none", async () => {
    const { useDocumentStore } = await start();
    mock.droppedPaths.push("/x/a.md", "/x/notes.txt", "/x/README.MD", "/x/c.mdx", "/x/b.markdown");
    await drop([]);
    await act(async () => {});
    expect(useDocumentStore.getState().openFilePaths).toEqual(["/x/a.md", "/x/b.markdown"]);
    expect(mock.droppedPaths).toEqual([]);
  });

  it("ignores README.MD and files without a path", async () => {
    const { useDocumentStore } = await start();
    await drop([fileWithPath("README.MD", "/d/README.MD"), fileWithPath("x.md")]);
    expect(useDocumentStore.getState().openFilePaths).toEqual([]);
  });

  it("shows the overlay while a drag is over the window", async () => {
    await start();
    const root = document.body.firstElementChild!.firstElementChild!;
    const over = new Event("dragover", { bubbles: true, cancelable: true });
    act(() => void root.dispatchEvent(over));
    expect(over.defaultPrevented).toBe(true);
    expect(screen.getByText("Drop markdown file to open")).toBeTruthy();
    act(() => void fireEvent.dragLeave(root));
    expect(screen.queryByText("Drop markdown file to open")).toBeNull();
  });
});

describe("error screen", () => {
  it("shows the message and brings the application back with its tabs", async () => {
    const { useDocumentStore } = await start({ pending: ["/a.md"] });
    await act(async () => {});
    vi.spyOn(console, "error").mockImplementation(() => {});
    // A record whose file name cannot be read stands in for any view that throws.
    let broken = true;
    useDocumentStore.setState({
      documents: new Map([["/a.md", new Proxy(useDocumentStore.getState().documents.get("/a.md")!, {
        get(target, prop) {
          if (prop === "filename" && broken) throw new Error("tab exploded");
          return Reflect.get(target, prop);
        },
      })]]),
    });
    await act(async () => {});
    expect(screen.getByText("Something went wrong")).toBeTruthy();
    expect(screen.getByText("tab exploded")).toBeTruthy();
    broken = false;
    await act(async () => fireEvent.click(screen.getByText("Try again")));
    expect(screen.getByRole("tab").textContent).toBe("a.md");
  });
});
