import { afterEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import type { AstNode, MarkdownDocument } from "@/lib/types";
import { resetWorkQueue } from "@/components/blocks/workQueue";
import { DocumentView } from "./DocumentView";
import { isDocumentRendered, whenDocumentSettled } from "./renderStatus";
import { INPUT_QUIET_MS, RUN_NODES, SPACER_CLASS, showRunOf, showRunsIn } from "./documentDrawer";

// A stateful stand-in for the block view: its counter shows whether it was kept or recreated.
// It draws into the block's element, as the real one does once a block comes to life.
vi.mock("@/components/blocks/CodeBlockView", async (importOriginal) => {
  const real = await importOriginal<typeof import("@/components/blocks/CodeBlockView")>();
  const { useState } = await import("react");
  const { createPortal } = await import("react-dom");
  return {
    ...real,
    CodeBlockView: ({ code, host }: { code: string; host?: HTMLElement }) => {
      const [clicks, setClicks] = useState(0);
      const button = (
        <button data-code={code} onClick={() => setClicks(clicks + 1)}>
          {code}:{clicks}
        </button>
      );
      return host ? createPortal(button, host) : button;
    },
  };
});

afterEach(() => {
  cleanup();
  resetWorkQueue();
});

const text = (value: string): AstNode => ({ type: "Text", data: { value } });
const para = (value: string): AstNode => ({ type: "Paragraph", data: { children: [text(value)] } });
const heading = (id: string): AstNode => ({ type: "Heading", data: { level: 2, id, children: [text(id)] } });
const code = (value: string): AstNode => ({ type: "CodeBlock", data: { language: null, code: value } });

function doc(content: AstNode[]): MarkdownDocument {
  return {
    frontmatter: null,
    content,
    toc: [],
    stats: {
      word_count: 0, char_count: 0, reading_time_mins: 1, code_block_count: 0, heading_count: 0,
      paragraph_count: 0, image_count: 0, link_count: 0, table_count: 0,
    },
  };
}

/** The rendered top-level blocks, whether or not a long document groups them in runs. */
function blocks(article: Element): Element[] {
  return [...article.children].flatMap((c) =>
    c.classList.contains("markdown-run") ? [...c.children].filter((b) => !b.classList.contains(SPACER_CLASS)) : [c],
  );
}

const many = (n: number, prefix = "p") => Array.from({ length: n }, (_, i) => para(`${prefix}${i}`));

async function settle(): Promise<void> {
  await act(async () => {
    // Everything, also what waits until it comes near the viewport (the test DOM reports no places).
    await whenDocumentSettled();
  });
}

/**
 * Stands in for the web view's intersection observers, which then report nothing by themselves:
 * answers each observer's callback, root margin and targets, for a test to report through.
 */
function observeOnlyWhenTold() {
  const observers: { callback: IntersectionObserverCallback; margin: string; targets: Set<Element> }[] = [];
  class Told {
    readonly rec: (typeof observers)[number];
    constructor(callback: IntersectionObserverCallback, options?: IntersectionObserverInit) {
      this.rec = { callback, margin: options?.rootMargin ?? "", targets: new Set() };
      observers.push(this.rec);
    }
    observe(el: Element) {
      this.rec.targets.add(el);
    }
    unobserve(el: Element) {
      this.rec.targets.delete(el);
    }
    disconnect() {
      this.rec.targets.clear();
    }
    takeRecords() {
      return [];
    }
  }
  vi.stubGlobal("IntersectionObserver", Told);
  return observers;
}

describe("DocumentView", () => {
  it("renders the top-level nodes in order inside one article", async () => {
    const { container } = render(<DocumentView document={doc([heading("a"), para("x"), para(""), { type: "ThematicBreak" }])} />);
    await settle();
    const article = container.firstElementChild!;
    expect(container.children).toHaveLength(1);
    expect(article.tagName).toBe("ARTICLE");
    expect(article.className).toBe("markdown-content");
    expect(article.innerHTML).toBe('<h2 id="a">a</h2><div class="paragraph">x</div><hr>');
  });

  it("shows the first screenful at once and the whole of a long document soon after", async () => {
    const nodes = many(3000);
    const { container } = render(<DocumentView document={doc(nodes)} />);
    const article = container.querySelector("article")!;
    const first = blocks(article).length;
    expect(first).toBeGreaterThan(0);
    expect(first).toBeLessThanOrEqual(3 * RUN_NODES);
    expect(isDocumentRendered()).toBe(false);
    await settle();
    expect(isDocumentRendered()).toBe(true);
    expect(blocks(article)).toHaveLength(3000);
    expect(blocks(article).map((c) => c.textContent)).toEqual(nodes.map((_, i) => `p${i}`));
    // A long document's blocks stand in runs of plain boxes; a short one's directly in the article.
    expect([...article.children].every((c) => c.className === "markdown-run")).toBe(true);
  });

  it("pauses drawing while the reader presses keys, and finishes once they are still", async () => {
    const nodes = many(3000);
    const { container } = render(<DocumentView document={doc(nodes)} />);
    const article = container.querySelector("article")!;
    const sleep = (ms: number) => act(() => new Promise<void>((r) => setTimeout(r, ms)));
    // A step may already be on its way when the first key comes; after that none runs.
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "PageDown" }));
    await sleep(20);
    const before = blocks(article).length;
    // On a loaded machine a 40 ms sleep can last longer than the quiet time; then a step may run.
    let keptPressing = true;
    for (let i = 0; i < 8; i++) {
      const at = performance.now();
      window.dispatchEvent(new KeyboardEvent("keydown", { key: "PageDown" }));
      await sleep(40);
      if (performance.now() - at >= INPUT_QUIET_MS) keptPressing = false;
    }
    if (keptPressing) expect(blocks(article).length).toBe(before);
    expect(before).toBeLessThan(3000);
    expect(isDocumentRendered()).toBe(false);
    await settle();
    expect(blocks(article)).toHaveLength(3000);
  });

  it("lets the web view skip runs off screen at a height known before they are shown", async () => {
    const content = many(1000);
    const { container, rerender } = render(<DocumentView document={doc(content)} documentKey="/a.md" />);
    await settle();
    const sizes = () =>
      ([...container.querySelector("article")!.children] as HTMLElement[]).map((run) => {
        expect(run.style.getPropertyValue("content-visibility")).toBe("auto");
        return run.style.getPropertyValue("contain-intrinsic-size");
      });
    const first = sizes();
    expect(first).toHaveLength(Math.ceil(1000 / RUN_NODES));
    for (const size of first) expect(size).toMatch(/^auto [1-9]\d*px$/);
    // Another document and back: the same heights, so a remembered offset finds the same place.
    rerender(<DocumentView document={doc(many(700, "b"))} documentKey="/b.md" />);
    await settle();
    rerender(<DocumentView document={doc(content)} documentKey="/a.md" />);
    await settle();
    expect(sizes()).toEqual(first);
  });

  it("a run laid out above the viewport moves the scroll offset by its change of height", async () => {
    let report: (entries: unknown[]) => void = () => {};
    vi.stubGlobal(
      "ResizeObserver",
      class {
        constructor(cb: (entries: unknown[]) => void) {
          report = cb;
        }
        observe() {}
        disconnect() {}
      },
    );
    try {
      const scroller = document.createElement("div");
      scroller.style.overflowY = "auto";
      document.body.appendChild(scroller);
      const { container } = render(<DocumentView document={doc(many(1000))} />, { container: scroller });
      await settle();
      const runs = [...container.querySelector("article")!.children] as HTMLElement[];
      const height = (run: HTMLElement) => Number(/auto (\d+)px/.exec(run.style.getPropertyValue("contain-intrinsic-size"))![1]);
      scroller.getBoundingClientRect = () => ({ top: 100 }) as DOMRect;
      runs[1].getBoundingClientRect = () => ({ bottom: 50 }) as DOMRect; // above the viewport
      runs[5].getBoundingClientRect = () => ({ bottom: 900 }) as DOMRect; // below its top
      scroller.scrollTop = 0;
      let top = 0;
      Object.defineProperty(scroller, "scrollTop", { configurable: true, get: () => top, set: (v) => (top = v) });
      top = 5000;
      act(() =>
        report([
          { target: runs[1], borderBoxSize: [{ blockSize: height(runs[1]) + 120 }] },
          { target: runs[5], borderBoxSize: [{ blockSize: height(runs[5]) + 300 }] },
        ]),
      );
      expect(top).toBe(5120);
      scroller.remove();
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it.each([
    ["a short document", 300, 400],
    ["a long document (blocks in runs)", 700, 900],
  ])("a reload under the same key updates %s in place: unchanged kinds keep their state", async (_name, n1, n2) => {
    const before = [para("intro"), code("one"), code("two"), ...many(n1)];
    const { container, rerender } = render(<DocumentView document={doc(before)} documentKey="/a.md" />);
    await settle();
    const buttons = () => [...container.querySelectorAll("button[data-code]")] as HTMLElement[];
    fireEvent.click(buttons()[0]);
    fireEvent.click(buttons()[1]);
    expect(buttons().map((b) => b.textContent)).toEqual(["one:1", "two:1"]);

    // Position 1 stays a code block with new text; position 2 turns into a paragraph.
    const after = [para("intro!"), code("uno"), para("now text"), ...many(n2, "q")];
    rerender(<DocumentView document={doc(after)} documentKey="/a.md" />);
    // The page never gets shorter on the way.
    expect(blocks(container.querySelector("article")!).length).toBeGreaterThanOrEqual(n1 + 3);
    await settle();
    expect(buttons().map((b) => b.textContent)).toEqual(["uno:1"]);
    expect(container.querySelector(".paragraph")!.textContent).toBe("intro!");
    const shown = blocks(container.querySelector("article")!);
    expect(shown).toHaveLength(n2 + 3);
    expect(shown[n2 + 2].textContent).toBe(`q${n2 - 1}`);
  });

  it("a shorter reload drops the old tail once it is complete", async () => {
    const { container, rerender } = render(<DocumentView document={doc(many(900))} documentKey="k" />);
    await settle();
    rerender(<DocumentView document={doc(many(5, "n"))} documentKey="k" />);
    await settle();
    expect([...container.querySelector("article")!.children].map((c) => c.textContent)).toEqual(["n0", "n1", "n2", "n3", "n4"]);
  });

  it.each([
    ["a short document grows long", 10, 900],
    ["a long document becomes short", 900, 10],
  ])("a reload in place where %s shows exactly the new document", async (_name, n1, n2) => {
    const { container, rerender } = render(<DocumentView document={doc(many(n1))} documentKey="k" />);
    await settle();
    rerender(<DocumentView document={doc(many(n2, "n"))} documentKey="k" />);
    await settle();
    expect(blocks(container.querySelector("article")!).map((c) => c.textContent)).toEqual(many(n2, "n").map((_, i) => `n${i}`));
  });

  it("another document (another key) is drawn afresh", async () => {
    const { container, rerender } = render(<DocumentView document={doc([code("one"), ...many(900)])} documentKey="/a.md" />);
    await settle();
    fireEvent.click(container.querySelector("button[data-code]")!);
    rerender(<DocumentView document={doc([code("one"), ...many(900, "b")])} documentKey="/b.md" />);
    // Nothing of the old document is left below the new one's first slice.
    const shown = blocks(container.querySelector("article")!).map((c) => c.textContent);
    expect(shown.some((t) => t?.startsWith("p"))).toBe(false);
    await settle();
    expect(container.querySelector("button[data-code]")!.textContent).toBe("one:0");
    expect(blocks(container.querySelector("article")!)).toHaveLength(901);
  });

  it("a link to a target not drawn yet jumps once the document is complete", async () => {
    const nodes: AstNode[] = [
      { type: "Paragraph", data: { children: [{ type: "Link", data: { url: "#end", title: null, children: [text("to end")] } }] } },
      ...many(4000),
      heading("end"),
    ];
    const { getByText } = render(<DocumentView document={doc(nodes)} />);
    expect(document.getElementById("end")).toBeNull();
    const jumps: string[] = [];
    const onNav = () => jumps.push(document.getElementById("end") ? "found" : "missing");
    window.addEventListener("vorn:before-navigate", onNav);
    const intoView = vi.spyOn(HTMLElement.prototype, "scrollIntoView").mockImplementation(() => {});
    await act(async () => {
      fireEvent.click(getByText("to end"));
      await new Promise((r) => setTimeout(r, 0));
    });
    expect(jumps).toEqual(["found"]);
    expect(intoView).toHaveBeenCalled();
    window.removeEventListener("vorn:before-navigate", onNav);
    intoView.mockRestore();
  });

  it("keeps runs drawn far from the reader behind their spacers, with all their text in the page", async () => {
    // A web view that reports no places: no run comes near the reader by itself.
    observeOnlyWhenTold();
    try {
      const nodes = many(3000);
      const { container } = render(<DocumentView document={doc(nodes)} />);
      const article = container.querySelector("article")!;
      await act(() => vi.waitFor(() => expect(isDocumentRendered()).toBe(true), { timeout: 20000 }));
      const boxes = [...article.children];
      const behind = (b: Element) => b.firstElementChild!.classList.contains(SPACER_CLASS);
      // The first screenful is shown; the rest waits, each block in the page all the same.
      expect(boxes.slice(0, 3).map(behind)).toEqual([false, false, false]);
      expect(boxes.slice(3).every(behind)).toBe(true);
      expect(blocks(article).map((c) => c.textContent)).toEqual(nodes.map((_, i) => `p${i}`));
      // Measuring for a jump or a match shows the run first; a copy shows what it touches.
      const last = boxes[boxes.length - 1];
      showRunOf(last.lastElementChild);
      expect(behind(last)).toBe(false);
      expect(last.children).toHaveLength(3000 % RUN_NODES || RUN_NODES);
      const range = document.createRange();
      range.setStart(boxes[5].lastElementChild!.firstChild!, 0);
      range.setEnd(boxes[7].children[1].firstChild!, 1);
      showRunsIn([range]);
      expect(boxes.slice(4, 9).map(behind)).toEqual([true, false, false, false, true]);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it("puts a shown run back behind its spacer once the view is far from it, unless it holds the focus", async () => {
    // A web view whose observers report only what the test says.
    const observers = observeOnlyWhenTold();
    try {
      const nodes = many(3000);
      const { container } = render(<DocumentView document={doc(nodes)} />);
      const article = container.querySelector("article")!;
      await act(() => vi.waitFor(() => expect(isDocumentRendered()).toBe(true), { timeout: 20000 }));
      const boxes = [...article.children] as HTMLElement[];
      const behind = (b: Element) => b.firstElementChild!.classList.contains(SPACER_CLASS);
      const far = observers.find((o) => o.margin.includes("400%"))!;
      // The first screenful was shown and is watched; a run shown later is watched too.
      showRunOf(boxes[10].firstElementChild!.nextElementSibling);
      expect([boxes[0], boxes[1], boxes[10]].every((b) => far.targets.has(b))).toBe(true);
      boxes[1].querySelector<HTMLElement>(".paragraph")!.tabIndex = 0;
      boxes[1].querySelector<HTMLElement>(".paragraph")!.focus();
      const report = (list: HTMLElement[], isIntersecting: boolean) =>
        act(() => far.callback(list.map((target) => ({ target, isIntersecting }) as unknown as IntersectionObserverEntry), far as never));
      const wait = () => act(() => new Promise((r) => setTimeout(r, INPUT_QUIET_MS + 100)));
      // Shown while the view is far from it (a jump on its way there): it stays shown.
      await report([boxes[10]], false);
      await wait();
      expect(behind(boxes[10])).toBe(false);
      // Once the view has been near and left, it goes back.
      await report([boxes[0], boxes[1], boxes[10]], true);
      await report([boxes[0], boxes[1], boxes[10]], false);
      await wait();
      // Hidden again with its text in the page; the run holding the focus stays shown.
      expect([boxes[0], boxes[1], boxes[10]].map(behind)).toEqual([true, false, true]);
      expect(boxes[10].children).toHaveLength(RUN_NODES + 1);
      expect(blocks(article).map((c) => c.textContent)).toEqual(nodes.map((_, i) => `p${i}`));
      showRunOf(boxes[10].lastElementChild);
      expect(behind(boxes[10])).toBe(false);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it("skips unknown kinds at the top level and renders the rest", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { container } = render(<DocumentView document={doc([para("a"), { type: "Nope" } as unknown as AstNode, para("b")])} />);
    await settle();
    expect(container.querySelector("article")!.innerHTML).toBe('<div class="paragraph">a</div><div class="paragraph">b</div>');
    expect(warn).toHaveBeenCalledWith("Unknown node type:", "Nope");
    warn.mockRestore();
  });
});
