import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred, installMockBridge, sampleDocument, type MockBridge } from "@/test/mockBridge";
import type { MarkdownDocument } from "@/lib/types";

// How often the viewer drew its (stand-in) document view, and with which documents, in order.
const views = vi.hoisted(() => ({ drawn: 0 }));
const shownDocuments = vi.hoisted(() => [] as MarkdownDocument[]);
vi.mock("@/components/renderer/DocumentView", () => ({
  DocumentView: ({ document }: { document: MarkdownDocument }) => {
    views.drawn++;
    shownDocuments.push(document);
    return <article className="markdown-content">{document.toc.map((t) => t.text).join(",")}</article>;
  },
}));

// Whether the (stand-in) document is completely drawn; a long one is not, for a while.
const drawing = vi.hoisted(() => ({ done: true }));
vi.mock("@/components/renderer/renderStatus", async (importOriginal) => ({
  ...(await importOriginal<typeof import("@/components/renderer/renderStatus")>()),
  isDocumentRendered: () => drawing.done,
}));

const exportToHtml = vi.fn(async () => true);
const printDocument = vi.fn(async (_title?: string) => {});
vi.mock("@/components/toolbar/exportDocument", () => ({
  exportToHtml: (...a: unknown[]) => exportToHtml(...(a as [])),
  printDocument: (title?: string) => printDocument(title),
}));

let mock: MockBridge;

async function setup() {
  vi.resetModules();
  localStorage.clear();
  mock = installMockBridge();
  mock.on("parse_markdown", (args) => sampleDocument(String(args.path)));
  const { useDocumentStore } = await import("@/stores/documentStore");
  const { useUiStore } = await import("@/stores/uiStore");
  const { MarkdownViewer } = await import("./MarkdownViewer");
  const view = render(<MarkdownViewer onShowAbout={() => {}} onShowShortcuts={() => {}} onShowFAQ={() => {}} />);
  await act(async () => {});
  return { useDocumentStore, useUiStore, view };
}

/** Gives the scroll container a layout: happy-dom has none. */
function layout(el: HTMLElement, scrollHeight: number, clientHeight: number) {
  Object.defineProperty(el, "scrollHeight", { configurable: true, get: () => scrollHeight });
  Object.defineProperty(el, "clientHeight", { configurable: true, get: () => clientHeight });
}

const container = () => screen.getByTestId("scroll-container");
const progressFill = () => document.querySelector(".reading-progress > div") as HTMLElement;

// The first import of the viewer transforms its whole module graph, which on a busy machine can
// take longer than one test may; later imports (after resetModules) reuse the transforms.
beforeAll(async () => {
  await import("./MarkdownViewer");
}, 60000);

beforeEach(() => {
  shownDocuments.length = 0;
  drawing.done = true;
  exportToHtml.mockClear();
  printDocument.mockClear();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("main column", () => {
  it("shows the welcome screen and 'No files open' with no documents", async () => {
    await setup();
    expect(screen.getByText("Welcome to Vorn")).toBeTruthy();
    expect(screen.getByText("No files open")).toBeTruthy();
    expect(screen.getByText("Ctrl+O").tagName).toBe("KBD");
  });

  it("goes from Loading... to the document, and shows a failure's text", async () => {
    const { useDocumentStore } = await setup();
    const answer = deferred<unknown>();
    mock.on("parse_markdown", () => answer.promise);
    let opening!: Promise<void>;
    act(() => void (opening = useDocumentStore.getState().openDocument("/d/a.md")));
    expect(screen.getByText("Loading...")).toBeTruthy();
    await act(async () => {
      answer.resolve(sampleDocument("Alpha"));
      await opening;
    });
    expect(document.querySelector("article.markdown-content")?.textContent).toBe("Alpha");

    mock.on("parse_markdown", () => { throw "Failed to read file: /d/gone.md"; });
    await act(() => useDocumentStore.getState().openDocument("/d/gone.md"));
    expect(screen.getByText("Error: Failed to read file: /d/gone.md").className).toContain("text-destructive");
  });

  it("is empty when documents are open but none is active", async () => {
    const { useDocumentStore } = await setup();
    await act(() => useDocumentStore.getState().openDocument("/a.md"));
    act(() => useDocumentStore.setState({ activeDocumentPath: null }));
    expect(document.querySelector("main")?.childElementCount).toBe(0);
  });

  it("sets the content's font size to the zoom level exactly", async () => {
    const { useDocumentStore, useUiStore } = await setup();
    await act(() => useDocumentStore.getState().openDocument("/a.md"));
    act(() => useUiStore.getState().zoomOut());
    const content = document.querySelector("article")!.parentElement!;
    expect(content.style.fontSize).toBe("0.9rem");
  });
});

describe("reading progress and scroll memory", () => {
  it("shows a full bar and reports nothing when there is nothing to scroll", async () => {
    const { useDocumentStore } = await setup();
    await act(() => useDocumentStore.getState().openDocument("/a.md"));
    expect(progressFill().style.width).toBe("100%");
    expect(useDocumentStore.getState().documents.get("/a.md")?.scrollPosition).toBe(0);
  });

  it("turns an offset of 400 in a range of 800 into 50% and stores it", async () => {
    const { useDocumentStore } = await setup();
    await act(() => useDocumentStore.getState().openDocument("/a.md"));
    layout(container(), 1400, 600);
    container().scrollTop = 400;
    act(() => void fireEvent.scroll(container()));
    expect(progressFill().style.width).toBe("50%");
    expect(useDocumentStore.getState().documents.get("/a.md")?.scrollPosition).toBe(400);
  });

  it("stores each offset as the reader scrolls without drawing the viewer again", async () => {
    const { useDocumentStore } = await setup();
    await act(() => useDocumentStore.getState().openDocument("/a.md"));
    layout(container(), 5000, 600);
    // The first scroll may find the heading being read; the later ones stay under it.
    container().scrollTop = 600;
    act(() => void fireEvent.scroll(container()));
    const before = views.drawn;
    for (const offset of [700, 1300, 1900]) {
      container().scrollTop = offset;
      act(() => void fireEvent.scroll(container()));
      expect(useDocumentStore.getState().documents.get("/a.md")?.scrollPosition).toBe(offset);
    }
    expect(views.drawn).toBe(before);
  });

  /** A container whose content height can grow, as a long document's does while it is drawn. */
  function growingLayout(el: HTMLElement, clientHeight: number) {
    const box = { height: clientHeight };
    Object.defineProperty(el, "scrollHeight", { configurable: true, get: () => box.height });
    Object.defineProperty(el, "clientHeight", { configurable: true, get: () => clientHeight });
    let top = 0;
    Object.defineProperty(el, "scrollTop", {
      configurable: true,
      get: () => top,
      set: (v: number) => void (top = Math.max(0, Math.min(v, box.height - clientHeight))),
    });
    el.scrollTo = ((o: ScrollToOptions) => {
      el.scrollTop = o.top ?? top;
      el.dispatchEvent(new Event("scroll"));
    }) as typeof el.scrollTo;
    return box;
  }
  const memory = (store: Awaited<ReturnType<typeof setup>>["useDocumentStore"], path: string) =>
    store.getState().documents.get(path)?.scrollPosition;
  const frames = (n = 3) => act(() => new Promise<void>((r) => setTimeout(r, 20 * n)));

  async function twoTabs() {
    const s = await setup();
    await act(() => s.useDocumentStore.getState().openDocument("/a.md"));
    await act(() => s.useDocumentStore.getState().openDocument("/b.md"));
    const box = growingLayout(container(), 600);
    return { ...s, box };
  }

  it("shows each tab at its own offset at once, and a tab never scrolled at its top", async () => {
    const { useDocumentStore, box } = await twoTabs();
    box.height = 5000;
    act(() => useDocumentStore.getState().setActiveDocument("/a.md"));
    act(() => void container().scrollTo({ top: 900 }));
    expect(memory(useDocumentStore, "/a.md")).toBe(900);

    act(() => useDocumentStore.getState().setActiveDocument("/b.md"));
    expect(container().scrollTop).toBe(0);
    await frames();
    expect(memory(useDocumentStore, "/b.md")).toBe(0);
    expect(memory(useDocumentStore, "/a.md")).toBe(900);
    act(() => void container().scrollTo({ top: 300 }));

    act(() => useDocumentStore.getState().setActiveDocument("/a.md"));
    expect(container().scrollTop).toBe(900);
    act(() => useDocumentStore.getState().setActiveDocument("/b.md"));
    expect(container().scrollTop).toBe(300);
    await frames();
    expect([memory(useDocumentStore, "/a.md"), memory(useDocumentStore, "/b.md")]).toEqual([900, 300]);
  });

  it("waits for a long document to grow tall enough, storing nothing short on the way", async () => {
    const { useDocumentStore, box } = await twoTabs();
    act(() => useDocumentStore.getState().setScrollPosition("/a.md", 3000));
    drawing.done = false;
    box.height = 1000;
    act(() => useDocumentStore.getState().setActiveDocument("/a.md"));
    expect(container().scrollTop).toBe(0);
    act(() => void container().dispatchEvent(new Event("scroll")));
    box.height = 2500;
    await frames();
    expect(memory(useDocumentStore, "/a.md")).toBe(3000);
    box.height = 8000;
    await vi.waitFor(() => expect(container().scrollTop).toBe(3000));
    expect(memory(useDocumentStore, "/a.md")).toBe(3000);
  });

  it("a document drawn whole but now shorter than the offset shows its end", async () => {
    const { useDocumentStore, box } = await twoTabs();
    act(() => useDocumentStore.getState().setScrollPosition("/a.md", 3000));
    box.height = 2000;
    act(() => useDocumentStore.getState().setActiveDocument("/a.md"));
    await vi.waitFor(() => expect(container().scrollTop).toBe(1400));
    expect(memory(useDocumentStore, "/a.md")).toBe(1400);
  });

  it("a pending restore is dropped when another tab is activated: it writes nothing into that tab", async () => {
    const { useDocumentStore, box } = await twoTabs();
    act(() => useDocumentStore.getState().setScrollPosition("/a.md", 3000));
    box.height = 1000;
    act(() => useDocumentStore.getState().setActiveDocument("/a.md"));
    act(() => useDocumentStore.getState().setActiveDocument("/b.md"));
    box.height = 8000;
    await frames(5);
    expect(container().scrollTop).toBe(0);
    expect([memory(useDocumentStore, "/a.md"), memory(useDocumentStore, "/b.md")]).toEqual([3000, 0]);
  });

  it("a scroll by anyone else during the wait ends the restore and is remembered", async () => {
    const { useDocumentStore, box } = await twoTabs();
    act(() => useDocumentStore.getState().setScrollPosition("/a.md", 3000));
    box.height = 1200;
    act(() => useDocumentStore.getState().setActiveDocument("/a.md"));
    act(() => {
      container().scrollTop = 250;
      container().dispatchEvent(new Event("scroll"));
    });
    await frames();
    expect(memory(useDocumentStore, "/a.md")).toBe(250);
    box.height = 8000;
    await frames();
    expect(container().scrollTop).toBe(250);
  });

  it("a jump ends a pending restore before it scrolls", async () => {
    const { useDocumentStore, box } = await twoTabs();
    act(() => useDocumentStore.getState().setScrollPosition("/a.md", 3000));
    box.height = 1200;
    act(() => useDocumentStore.getState().setActiveDocument("/a.md"));
    act(() => void window.dispatchEvent(new CustomEvent("vorn:before-navigate")));
    box.height = 8000;
    await frames();
    expect(container().scrollTop).toBe(0);
  });
});

describe("keyboard focus", () => {
  it("gives the scroll container the focus when a document shows and after a tab switch, but not away from a field", async () => {
    const { useDocumentStore } = await setup();
    await act(() => useDocumentStore.getState().openDocument("/a.md"));
    expect(document.activeElement).toBe(container());
    await act(() => useDocumentStore.getState().openDocument("/b.md"));
    (document.activeElement as HTMLElement).blur();
    act(() => useDocumentStore.getState().setActiveDocument("/a.md"));
    expect(document.activeElement).toBe(container());

    const field = document.createElement("input");
    document.body.appendChild(field);
    field.focus();
    act(() => useDocumentStore.getState().setActiveDocument("/b.md"));
    expect(document.activeElement).toBe(field);
    field.remove();
  });
});

describe("native events", () => {
  it("reloads on file-changed, also a document that is not active", async () => {
    const { useDocumentStore } = await setup();
    await act(() => useDocumentStore.getState().openDocument("/a.md"));
    await act(() => useDocumentStore.getState().openDocument("/b.md"));
    mock.on("parse_markdown", () => sampleDocument("A2"));
    await act(async () => mock.emit("file-changed", "/a.md"));
    expect(useDocumentStore.getState().documents.get("/a.md")?.content?.toc[0].text).toBe("A2");
    expect(document.querySelector("article")?.textContent).toBe("/b.md");
  });

  it("renders the reloaded document twice, so that neither copy of the view keeps the replaced one", async () => {
    // The view layer keeps each view's render before the last one until it renders again.
    const { useDocumentStore } = await setup();
    await act(() => useDocumentStore.getState().openDocument("/a.md"));
    const first = useDocumentStore.getState().documents.get("/a.md")!.content!;
    mock.on("parse_markdown", () => sampleDocument("A2"));
    await act(async () => mock.emit("file-changed", "/a.md"));
    const second = useDocumentStore.getState().documents.get("/a.md")!.content!;
    expect(second).not.toBe(first);
    expect(shownDocuments.length).toBeGreaterThanOrEqual(2);
    for (const shown of shownDocuments.slice(-2)) expect(shown).toBe(second);
    // Nothing else changed: no further renders after that one.
    const count = shownDocuments.length;
    await act(async () => {});
    expect(shownDocuments).toHaveLength(count);
  });

  it("answers the export menu events only when the active document has content", async () => {
    const { useDocumentStore } = await setup();
    mock.emit("menu-export-html");
    mock.emit("menu-export-pdf");
    expect(exportToHtml).not.toHaveBeenCalled();
    expect(printDocument).not.toHaveBeenCalled();
    await act(() => useDocumentStore.getState().openDocument("/notes/Notes.MD"));
    mock.emit("menu-export-html");
    mock.emit("menu-export-pdf");
    expect(exportToHtml).toHaveBeenCalledWith("Notes", document.querySelector("article")!.parentElement, "Notes.MD");
    expect(printDocument).toHaveBeenCalledTimes(1);
    expect(printDocument).toHaveBeenCalledWith("Notes");
  });

  it("ends its subscriptions when taken down, also those confirmed later", async () => {
    const { view } = await setup();
    expect(mock.listenerCount("file-changed")).toBe(1);
    view.unmount();
    expect(mock.listenerCount("file-changed")).toBe(0);
    expect(mock.listenerCount("menu-export-pdf")).toBe(0);
  });
});

describe("tab strip", () => {
  it("lists tabs in opening order, activates on click and closes an inactive tab without activating it", async () => {
    const { useDocumentStore } = await setup();
    for (const p of ["/x/a.md", "/x/b.md", "/x/c.md"]) await act(() => useDocumentStore.getState().openDocument(p));
    const tabs = screen.getAllByRole("tab");
    expect(tabs.map((t) => t.textContent)).toEqual(["a.md", "b.md", "c.md"]);
    expect(tabs.map((t) => t.title)).toEqual(["/x/a.md", "/x/b.md", "/x/c.md"]);
    fireEvent.click(tabs[0]);
    expect(useDocumentStore.getState().activeDocumentPath).toBe("/x/a.md");
    fireEvent.click(screen.getAllByTitle("Close")[1]);
    expect(useDocumentStore.getState().activeDocumentPath).toBe("/x/a.md");
    expect(screen.getAllByRole("tab").map((t) => t.textContent)).toEqual(["a.md", "c.md"]);
  });

  it("shows the full path in a popover while hovered", async () => {
    const { useDocumentStore } = await setup();
    await act(() => useDocumentStore.getState().openDocument("/very/long/path/to/a-document.md"));
    fireEvent.mouseEnter(screen.getByRole("tab"));
    expect(screen.getByRole("tooltip").textContent).toBe("/very/long/path/to/a-document.md");
    fireEvent.mouseLeave(screen.getByRole("tab"));
    expect(screen.queryByRole("tooltip")).toBeNull();
  });

  it("reveals without activating, and logs a failed reveal", async () => {
    const { useDocumentStore } = await setup();
    await act(() => useDocumentStore.getState().openDocument("/a.md"));
    await act(() => useDocumentStore.getState().openDocument("/b.md"));
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    mock.on("reveal_file", () => { throw "Failed to reveal file: no file manager"; });
    await act(async () => fireEvent.click(screen.getAllByTitle("Reveal in Finder")[0]));
    expect(mock.calls.at(-1)).toEqual({ command: "reveal_file", args: { path: "/a.md" } });
    expect(useDocumentStore.getState().activeDocumentPath).toBe("/b.md");
    expect(error).toHaveBeenCalledWith("Failed to reveal file:", "Failed to reveal file: no file manager");
  });
});

describe("welcome screen", () => {
  it.each([
    ["a chosen path", () => "/picked.md", ["/picked.md"]],
    ["a cancelled dialog", () => null, []],
    ["an error result", () => { throw "Failed to open dialog"; }, []],
  ])("opens %s", async (_n, answer, opened) => {
    const { useDocumentStore } = await setup();
    mock.on("open_file", answer);
    await act(async () => fireEvent.click(screen.getByText("Open a Markdown File")));
    await act(async () => {});
    expect(useDocumentStore.getState().openFilePaths).toEqual(opened);
  });
});
