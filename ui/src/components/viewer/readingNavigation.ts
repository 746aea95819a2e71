// Where the reader is in the document and how jumps move the scroll container. The rules work on
// the heading ids of the table of contents and the elements that carry them.
//
// Headings stand in document order one below the other, so their tops rise with their index:
// both look-ups search that order by halves rather than measuring every heading (a long
// reference text has thousands, and most of them lie in runs the web view skips off screen,
// where every measurement lays a run out).
import { showRunOf } from "@/components/renderer/documentDrawer";

/** The reading line for the current heading: this far below the container's top. */
export const CURRENT_HEADING_OFFSET = 80;
/** Near the top every document reads its first heading, even one that starts lower. */
export const TOP_ZONE = 100;
/** The line previous and next count from. */
export const NEAREST_HEADING_OFFSET = 50;
/** Where a jump puts its heading, below the container's top. */
export const JUMP_MARGIN = 20;

interface Placed {
  index: number;
  id: string;
  element: HTMLElement;
}

/** The headings of the list that are in the page, in order (the first element of a repeated id). */
function placedHeadings(ids: readonly string[], root: Document = document): Placed[] {
  const out: Placed[] = [];
  ids.forEach((id, index) => {
    const element = root.getElementById(id);
    if (element) out.push({ index, id, element });
  });
  return out;
}

/** Index of the last placed heading whose top is at or above `line`; -1 when none is. */
function lastAtOrAbove(placed: Placed[], top: (p: Placed) => number, line: number): number {
  let lo = 0;
  let hi = placed.length; // first index whose top is below the line
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (top(placed[mid]) <= line) lo = mid + 1;
    else hi = mid;
  }
  return lo - 1;
}

/**
 * The heading's top, or with `line` given only a stand-in on the same side of the line: a
 * heading in a run of blocks that lies wholly above or below the line is on that side, which
 * the run's own box tells without laying the run out (measuring inside a run the web view skips
 * lays it out, and a long document being drawn asks after every drawing step).
 */
function measuredTop(line?: number): (p: Placed) => number {
  const tops = new Map<Placed, number>();
  return (p) => {
    let t = tops.get(p);
    if (t === undefined) {
      const run = line === undefined ? null : p.element.closest(".markdown-run");
      const box = run?.getBoundingClientRect();
      if (!box || !(box.bottom <= line! || box.top > line!)) {
        // The run at the line is measured inside: it must be shown for that.
        showRunOf(p.element);
        t = p.element.getBoundingClientRect().top;
      } else {
        t = box.top;
      }
      tops.set(p, t);
    }
    return t;
  };
}

/** The heading being read: the last one whose top has reached the reading line. */
export function currentHeadingId(ids: readonly string[], container: HTMLElement | null): string | null {
  if (!container || ids.length === 0) return null;
  const line = container.getBoundingClientRect().top + CURRENT_HEADING_OFFSET;
  const placed = placedHeadings(ids, container.ownerDocument);
  const found = lastAtOrAbove(placed, measuredTop(line), line);
  if (found >= 0) return placed[found].id;
  return container.scrollTop < TOP_ZONE ? ids[0] : null;
}

/**
 * Index in `ids` of the heading nearest the line 50 px below the container's top (of equal
 * distances the earlier); -1 without a container or headings, 0 when none is in the page.
 */
export function nearestHeadingIndex(ids: readonly string[], container: HTMLElement | null): number {
  if (!container || ids.length === 0) return -1;
  const line = container.getBoundingClientRect().top + NEAREST_HEADING_OFFSET;
  const placed = placedHeadings(ids, container.ownerDocument);
  if (placed.length === 0) return 0;
  const top = measuredTop();
  const above = lastAtOrAbove(placed, measuredTop(line), line);
  let best = -1;
  let bestDistance = Infinity;
  for (const i of [above, above + 1]) {
    if (i < 0 || i >= placed.length) continue;
    const d = Math.abs(top(placed[i]) - line);
    if (d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  // Headings at the same height (a repeated id is one element): the earliest of them.
  while (best > 0 && top(placed[best - 1]) === top(placed[best])) best--;
  return placed[best].index;
}

/** The offset that puts `element` 20 px below the container's top. */
export function jumpOffset(container: HTMLElement, element: Element): number {
  showRunOf(element);
  return container.scrollTop + element.getBoundingClientRect().top - container.getBoundingClientRect().top - JUMP_MARGIN;
}

/** How long a jump keeps its heading in place while the blocks around it are still being drawn. */
export const HOLD_MS = 8000;
/** A hold ends this long after the last change of the content's height. */
const HOLD_QUIET_MS = 1500;

let releaseHold: (() => void) | null = null;

/**
 * Scrolls smoothly to the offset `place()` answers, and keeps following it while the content
 * changes height (code highlighted, formulas typeset, diagrams drawn near the new place), until the
 * reader scrolls or types, or the content has been quiet for a moment.
 */
export function holdScroll(container: HTMLElement, place: () => number | null): void {
  releaseHold?.();
  let target = place();
  if (target === null) return;
  container.scrollTo({ top: target, behavior: "smooth" });
  const content = container.firstElementChild;
  if (typeof ResizeObserver === "undefined" || !content) return;
  const win = container.ownerDocument.defaultView ?? window;
  let quiet: ReturnType<typeof setTimeout> | null = null;
  const follow = () => {
    const next = place();
    if (next === null) return release();
    if (target !== null && Math.abs(next - target) > 1) {
      // Still on its way (smooth), or already there (instant): either way to the new place.
      const moving = Math.abs(container.scrollTop - target) > 1;
      target = next;
      container.scrollTo({ top: target, behavior: moving ? "smooth" : "instant" });
    }
    if (quiet) clearTimeout(quiet);
    quiet = setTimeout(release, HOLD_QUIET_MS);
  };
  const observer = new ResizeObserver(follow);
  observer.observe(content);
  const stop = setTimeout(() => release(), HOLD_MS);
  const userMoved = () => release();
  const events = ["wheel", "pointerdown", "keydown", "touchstart"] as const;
  for (const type of events) win.addEventListener(type, userMoved, { capture: true, passive: true });
  const release = () => {
    observer.disconnect();
    clearTimeout(stop);
    if (quiet) clearTimeout(quiet);
    for (const type of events) win.removeEventListener(type, userMoved, { capture: true });
    if (releaseHold === release) releaseHold = null;
  };
  releaseHold = release;
}

/** Scrolls smoothly so that `element` rests 20 px below the container's top, and keeps it there. */
export function scrollToElement(container: HTMLElement, element: Element): void {
  holdScroll(container, () => (element.isConnected ? jumpOffset(container, element) : null));
}

/** Scrolls smoothly to the end of the document, and stays there while the content grows. */
export function scrollToEnd(container: HTMLElement): void {
  holdScroll(container, () => Math.max(0, container.scrollHeight - container.clientHeight));
}
