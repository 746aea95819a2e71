import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createRef } from "react";
import type { AstNode, DocumentStats } from "@/lib/types";
import { installMockBridge, type MockBridge } from "@/test/mockBridge";
import { useUiStore } from "@/stores/uiStore";
import { DocumentToolbar } from "./DocumentToolbar";

const STATS: DocumentStats = {
  word_count: 1950,
  char_count: 9000,
  reading_time_mins: 9,
  code_block_count: 2,
  heading_count: 4,
  paragraph_count: 10,
  image_count: 1,
  link_count: 3,
  table_count: 0,
};

const CONTENT: AstNode[] = [
  { type: "CodeBlock", data: { language: "js", code: "x = 1\n" } },
  { type: "Mermaid", data: { code: "graph TD\n  A --> B" } },
];

let mock: MockBridge;
let writeText: ReturnType<typeof vi.fn>;

function show(props: Partial<Parameters<typeof DocumentToolbar>[0]> = {}) {
  const contentRef = createRef<HTMLDivElement>();
  const element = document.createElement("div");
  element.innerHTML = '<article class="markdown-content"><p>Body</p></article>';
  (contentRef as { current: HTMLDivElement | null }).current = element;
  const view = render(
    <DocumentToolbar stats={STATS} content={CONTENT} contentRef={contentRef} documentPath="/docs/guide.Markdown" {...props} />,
  );
  return { ...view, element };
}

beforeEach(() => {
  mock = installMockBridge();
  useUiStore.setState({ allCodeCollapsed: false });
  writeText = vi.fn(() => Promise.resolve());
  Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("statistics", () => {
  it("shows reading time, words and the counts above 0, each with its tooltip", () => {
    show();
    const row = document.querySelector(".document-stats")!;
    const stats = [...row.querySelectorAll("[title]")].filter((e) => e.tagName === "SPAN");
    expect(stats.map((s) => [s.getAttribute("title"), s.textContent])).toEqual([
      ["Reading time", "9 min read"],
      ["Word count", "1.9k words"],
      ["Code blocks", "2"],
      ["Headings", "4"],
      ["Images", "1"],
      ["Links", "3"],
    ]);
  });

  it("without code, shows neither collapse-all nor copy-all, nor zero counts", () => {
    show({
      stats: { ...STATS, word_count: 999, code_block_count: 0, heading_count: 0, image_count: 0, link_count: 0 },
      content: [],
    });
    expect(document.querySelector(".document-stats")!.textContent).toBe("9 min read999 wordsExport");
    expect(screen.queryByTitle("Collapse all code blocks")).toBeNull();
    expect(screen.queryByTitle("Copy all code blocks")).toBeNull();
  });
});

describe("code actions", () => {
  it("collapses and expands all code through the store", () => {
    show();
    fireEvent.click(screen.getByTitle("Collapse all code blocks"));
    expect(useUiStore.getState().allCodeCollapsed).toBe(true);
    expect(screen.getByTitle("Expand all code blocks").textContent).toBe("Expand all");
    fireEvent.click(screen.getByTitle("Expand all code blocks"));
    expect(useUiStore.getState().allCodeCollapsed).toBe(false);
  });

  it("copies every fence and shows the check mark for 2 s after the write", async () => {
    vi.useFakeTimers();
    show();
    await act(async () => {
      fireEvent.click(screen.getByTitle("Copy all code blocks"));
    });
    expect(writeText).toHaveBeenCalledWith("```js\nx = 1\n```\n\n```mermaid\ngraph TD\n  A --> B\n```");
    expect(screen.getByTestId("copy-all-done")).toBeTruthy();
    expect(screen.getByTitle("Copy all code blocks").textContent).toBe("Copy all code");
    act(() => vi.advanceTimersByTime(1999));
    expect(screen.queryByTestId("copy-all-done")).toBeTruthy();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByTestId("copy-all-done")).toBeNull();
  });

  it("a refused clipboard write shows no check mark and reaches the page's rejection log", async () => {
    const refused = new Error("not allowed");
    writeText.mockImplementation(() => Promise.reject(refused));
    const unhandled = vi.fn();
    const onRejection = (reason: unknown) => unhandled(reason);
    process.on("unhandledRejection", onRejection);
    try {
      show();
      await act(async () => {
        fireEvent.click(screen.getByTitle("Copy all code blocks"));
      });
      await new Promise((r) => setTimeout(r, 0));
      expect(screen.queryByTestId("copy-all-done")).toBeNull();
      expect(unhandled).toHaveBeenCalledWith(refused);
    } finally {
      process.off("unhandledRejection", onRejection);
    }
  });
});

describe("export menu", () => {
  const openMenu = () => fireEvent.click(screen.getByTitle("Export document"));

  it("opens below the button and closes on a press outside, which still does its own thing", () => {
    show();
    const outside = document.createElement("button");
    const clicked = vi.fn();
    outside.addEventListener("mousedown", clicked);
    document.body.appendChild(outside);
    openMenu();
    expect(screen.getAllByRole("menuitem").map((i) => i.textContent)).toEqual(["Export to PDF", "Export to HTML"]);
    fireEvent.mouseDown(screen.getByRole("menu"));
    expect(screen.queryByRole("menu")).toBeTruthy();
    fireEvent.mouseDown(outside);
    expect(screen.queryByRole("menu")).toBeNull();
    expect(clicked).toHaveBeenCalledTimes(1);
    outside.remove();
  });

  it("a press on the export button leaves closing to its click", () => {
    show();
    openMenu();
    fireEvent.mouseDown(screen.getByTitle("Export document"));
    expect(screen.queryByRole("menu")).toBeTruthy();
    openMenu();
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it.each([
    ["/docs/guide.Markdown", "guide", "guide.html"],
    ["/docs/", "document", "document.html"],
    ["Notes.MD", "Notes", "Notes.html"],
  ])("Export to HTML of %s: title %s, suggested %s", async (path, title, suggested) => {
    mock.on("export_html", () => "/saved.html");
    show({ documentPath: path });
    openMenu();
    await act(async () => {
      fireEvent.click(screen.getByText("Export to HTML"));
    });
    expect(screen.queryByRole("menu")).toBeNull();
    await vi.waitFor(() => expect(mock.calls).toHaveLength(1));
    expect(mock.calls[0].args.defaultName).toBe(suggested);
    expect(String(mock.calls[0].args.content)).toContain(`<title>${title}</title>`);
    expect(String(mock.calls[0].args.content)).toContain("<p>Body</p>");
  });

  it("Export to HTML does nothing without a document path", async () => {
    show({ documentPath: undefined });
    openMenu();
    await act(async () => {
      fireEvent.click(screen.getByText("Export to HTML"));
    });
    expect(mock.calls).toHaveLength(0);
  });

  it("Export to PDF closes the menu and prints under the document's name", async () => {
    show();
    openMenu();
    await act(async () => {
      fireEvent.click(screen.getByText("Export to PDF"));
    });
    expect(screen.queryByRole("menu")).toBeNull();
    await vi.waitFor(() => expect(mock.printed).toEqual(["guide"]));
  });
});
