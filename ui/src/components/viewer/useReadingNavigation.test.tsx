import { act, cleanup, render } from "@testing-library/react";
import { useRef } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { TocEntry } from "@/lib/types";
import { useDocumentStore } from "@/stores/documentStore";
import { useNavigationStore } from "@/stores/navigationStore";
import { useReadingNavigation } from "./useReadingNavigation";

const TOC: TocEntry[] = ["a", "b", "c"].map((id) => ({ id, text: id, level: 2 }));
let headingTops: Record<string, number> = {};
let scrolls: Array<{ top: number }> = [];
const openFind = vi.fn();
let shown: string | null = null;

function Harness({ toc, hasContent = true }: { toc: TocEntry[]; hasContent?: boolean }) {
  const ref = useRef<HTMLDivElement>(null);
  const { currentHeadingId } = useReadingNavigation({ toc, containerRef: ref, hasContent, openFind });
  shown = currentHeadingId;
  return (
    <div
      ref={(el) => {
        ref.current = el;
        if (!el) return;
        el.getBoundingClientRect = () => ({ top: 0 }) as DOMRect;
        el.scrollTo = ((o: { top: number }) => {
          scrolls.push({ top: o.top });
          el.scrollTop = o.top;
          el.dispatchEvent(new Event("scroll"));
        }) as HTMLElement["scrollTo"];
      }}
    >
      {toc.map((t) => (
        <h2
          key={t.id}
          id={t.id}
          ref={(el) => {
            if (el) el.getBoundingClientRect = () => ({ top: headingTops[t.id] - (el.parentElement?.scrollTop ?? 0) }) as DOMRect;
          }}
        />
      ))}
    </div>
  );
}

function press(key: string, init: KeyboardEventInit = { ctrlKey: true }) {
  const e = new KeyboardEvent("keydown", { key, cancelable: true, bubbles: true, ...init });
  act(() => void document.dispatchEvent(e));
  return e.defaultPrevented;
}

const flush = () => act(async () => {});

beforeEach(() => {
  headingTops = { a: 10, b: 500, c: 1000 };
  scrolls = [];
  openFind.mockClear();
  useNavigationStore.setState({ backStack: [], forwardStack: [] });
  useDocumentStore.setState({ activeDocumentPath: "/d/a.md" });
});
afterEach(cleanup);

describe("reading navigation keys", () => {
  it("next and previous heading count from the nearest, recording first", async () => {
    render(<Harness toc={TOC} />);
    expect(shown).toBe("a");
    expect(press("]")).toBe(true);
    await flush();
    expect(scrolls.at(-1)).toEqual({ top: 480 });
    expect(shown).toBe("b");
    expect(useNavigationStore.getState().backStack.map((e) => e.scrollTop)).toEqual([0]);
    press("[");
    await flush();
    expect(scrolls.at(-1)).toEqual({ top: -10 });
  });

  it("at the first heading mod+[ records without moving; back returns to the same offset", async () => {
    render(<Harness toc={TOC} />);
    press("[");
    await flush();
    expect(scrolls).toEqual([]);
    expect(useNavigationStore.getState().backStack).toHaveLength(1);
    press("ArrowLeft");
    await flush();
    expect(scrolls).toEqual([{ top: 0 }]);
    expect(useNavigationStore.getState().forwardStack).toHaveLength(1);
    press("ArrowRight");
    await flush();
    expect(useNavigationStore.getState().backStack).toHaveLength(1);
  });

  it("mod+l without headings records and moves nothing; back with an empty history still takes the key", async () => {
    render(<Harness toc={[]} />);
    expect(press("ArrowLeft")).toBe(true);
    expect(press("l")).toBe(true);
    await flush();
    expect(scrolls).toEqual([]);
    expect(useNavigationStore.getState().backStack).toHaveLength(1);
  });

  it("Shift turns the heading keys off; mod+f opens find only with content", () => {
    const { unmount } = render(<Harness toc={TOC} />);
    expect(press("]", { ctrlKey: true, shiftKey: true })).toBe(false);
    expect(press("f", { metaKey: true })).toBe(true);
    expect(openFind).toHaveBeenCalledTimes(1);
    unmount();
    render(<Harness toc={TOC} hasContent={false} />);
    expect(press("f")).toBe(true);
    expect(openFind).toHaveBeenCalledTimes(1);
  });

  it("Home and End scroll the document (their default is kept without content)", async () => {
    const { unmount } = render(<Harness toc={TOC} />);
    expect(press("End", {})).toBe(true);
    await flush();
    expect(press("Home", {})).toBe(true);
    expect(scrolls.at(-1)).toEqual({ top: 0 });
    expect(useNavigationStore.getState().backStack).toHaveLength(2);
    expect(press("Home", { ctrlKey: true })).toBe(false);
    unmount();
    render(<Harness toc={TOC} hasContent={false} />);
    expect(press("End", {})).toBe(false);
  });

  it("the before-navigate event of in-document links records the position", () => {
    render(<Harness toc={TOC} />);
    act(() => void window.dispatchEvent(new CustomEvent("vorn:before-navigate")));
    expect(useNavigationStore.getState().backStack[0]).toMatchObject({ type: "scroll", documentPath: "/d/a.md", scrollTop: 0 });
  });
});
