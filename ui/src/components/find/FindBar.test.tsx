import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useRef, useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { resetWorkQueue } from "@/components/blocks/workQueue";
import { DocumentView } from "@/components/renderer/DocumentView";
import type { AstNode, MarkdownDocument } from "@/lib/types";
import { FindBar } from "./FindBar";

const para = (value: string): AstNode => ({ type: "Paragraph", data: { children: [{ type: "Text", data: { value } }] } });
const doc = (content: AstNode[]): MarkdownDocument => ({
  frontmatter: null,
  content,
  toc: [],
  stats: {
    word_count: 0, char_count: 0, reading_time_mins: 1, code_block_count: 0, heading_count: 0,
    paragraph_count: 0, image_count: 0, link_count: 0, table_count: 0,
  },
});

let show: (d: MarkdownDocument, key?: string) => void;
const intoView = vi.fn();

function Viewer({ initial }: { initial: MarkdownDocument }) {
  const [open, setOpen] = useState(true);
  const [shown, setShown] = useState({ document: initial, key: "a.md" });
  show = (document, key = "a.md") => setShown({ document, key });
  const ref = useRef<HTMLDivElement>(null);
  return (
    <>
      <button onClick={() => setOpen(true)}>open</button>
      <FindBar isOpen={open} onClose={() => setOpen(false)} containerRef={ref} />
      <div ref={ref} data-testid="container">
        <DocumentView document={shown.document} documentKey={shown.key} />
      </div>
    </>
  );
}

const marks = () => [...document.querySelectorAll("mark.search-highlight")].map((m) => m.textContent);
const currentMark = () => document.querySelector("mark.search-highlight.current")?.textContent;
const count = () => screen.queryByTestId("find-count")?.textContent ?? null;
const articleText = () => document.querySelector("article")!.textContent;
const field = () => screen.getByPlaceholderText("Search in document...");

async function wait(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}
async function type(text: string) {
  fireEvent.change(field(), { target: { value: text } });
  await wait(250);
}
const press = (key: string, init: KeyboardEventInit = {}) => {
  const e = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...init });
  act(() => void document.dispatchEvent(e));
  return e.defaultPrevented;
};

beforeEach(() => {
  vi.useFakeTimers();
  HTMLElement.prototype.scrollIntoView = intoView;
  intoView.mockClear();
});
afterEach(() => {
  cleanup();
  resetWorkQueue();
  vi.useRealTimers();
  document.getElementById("search-highlight-style")?.remove();
});

describe("FindBar", () => {
  it("counts, steps with wrap-around and scrolls the current match to the middle", async () => {
    render(<Viewer initial={doc([para("banana")])} />);
    expect(document.activeElement).toBe(field());
    await type("a");
    expect(count()).toBe("1/3");
    expect(intoView).toHaveBeenLastCalledWith({ behavior: "smooth", block: "center" });
    expect(press("Enter")).toBe(true);
    expect(count()).toBe("2/3");
    press("Enter");
    press("Enter");
    expect(count()).toBe("1/3");
    press("Enter", { shiftKey: true });
    expect(count()).toBe("3/3");
    press("G", { ctrlKey: true, shiftKey: true });
    expect(count()).toBe("2/3");
    press("g", { metaKey: true });
    expect(count()).toBe("3/3");
    expect(document.getElementById("search-highlight-style")?.parentElement).toBe(document.head);
  });

  it("the case switch searches again; no match shows 'No matches' and keys are left alone", async () => {
    render(<Viewer initial={doc([para("Word and word")])} />);
    await type("Word");
    expect(count()).toBe("1/2");
    fireEvent.click(screen.getByTitle("Case sensitive"));
    await wait(250);
    expect(count()).toBe("1/1");
    await type("zebra");
    expect(count()).toBe("No matches");
    expect(press("F3")).toBe(false);
    expect(press("Enter")).toBe(false);
    expect((screen.getByTitle("Next match (Ctrl+G)") as HTMLButtonElement).disabled).toBe(true);
  });

  it("closing takes every mark out, leaves the text as it was and reopens empty", async () => {
    render(<Viewer initial={doc([para("one two one")])} />);
    const before = document.querySelector("article")!.innerHTML;
    await type("one");
    expect(marks()).toEqual(["one", "one"]);
    expect(press("Escape")).toBe(true);
    expect(marks()).toEqual([]);
    expect(document.querySelector("article")!.innerHTML).toBe(before);
    expect(press("Escape")).toBe(false);
    fireEvent.click(screen.getByText("open"));
    expect((field() as HTMLInputElement).value).toBe("");
    expect(count()).toBeNull();
  });

  it("a reload in place while marks are shown: no stale text, marks back, the current match kept", async () => {
    render(<Viewer initial={doc([para("alpha beta"), para("beta gamma"), para("beta")])} />);
    await type("beta");
    press("Enter");
    expect(count()).toBe("2/3");
    intoView.mockClear();
    act(() => show(doc([para("alpha beta beta"), para("delta"), para("beta")])));
    expect(marks()).toEqual([]);
    expect(articleText()).toBe("alpha beta betadeltabeta");
    await wait(250);
    expect(marks()).toEqual(["beta", "beta", "beta"]);
    expect(currentMark()).toBe("beta");
    expect(count()).toBe("2/3");
    expect(intoView).not.toHaveBeenCalled();
    expect(articleText()).toBe("alpha beta betadeltabeta");
  });

  it("another document, and a long one drawn in slices: marks follow the text that is shown", async () => {
    render(<Viewer initial={doc([para("kiwi one"), para("kiwi two")])} />);
    await type("kiwi");
    expect(count()).toBe("1/2");
    const long = doc(Array.from({ length: 400 }, (_, i) => para(`kiwi ${i}`)));
    act(() => show(long, "b.md"));
    expect(marks()).toEqual([]);
    await wait(2000);
    expect(articleText()).not.toContain("one");
    expect(marks()).toHaveLength(400);
    expect(count()).toBe("1/400");
    // Edits arrive while marks are shown: every slice of the redraw clears and the search follows.
    act(() => show(doc(Array.from({ length: 400 }, (_, i) => para(i % 2 ? `kiwi ${i}` : `fig ${i}`))), "b.md"));
    await wait(2000);
    expect(marks()).toHaveLength(200);
    expect(document.querySelectorAll("article .paragraph").length).toBe(400);
    expect(articleText()).toContain("fig 0");
  });
});
