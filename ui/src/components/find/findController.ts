// The find bar's search over the live page. It runs in slices so a huge document stays
// responsive, and it stays out of the renderer's way: before the renderer (or a block) changes
// the article, the marks are taken out, and once the change is in, the search runs again. Changes
// that come unannounced are caught by watching the page while marks are shown.
import { onDocumentMutation, whenBlocksIdle } from "@/components/renderer/renderStatus";
import { SPACER_CLASS, showRunOf } from "@/components/renderer/documentDrawer";
import { holdScroll } from "@/components/viewer/readingNavigation";
import { PageSearch, installHighlightStyle, nextIndex, previousIndex } from "./findInPage";

/** Quiet time after typing, and after the page changed, before searching. */
export const SEARCH_DELAY_MS = 200;
/** Longest stretch of searching in one task. */
const SLICE_MS = 12;

function mark(name: string, detail?: unknown): void {
  try {
    performance.mark(name, detail === undefined ? undefined : { detail });
  } catch {
    // Marks are diagnostics for the benchmark only.
  }
}

export interface FindSnapshot {
  count: number;
  current: number;
  /** A search has been asked for and has not finished yet. */
  searching: boolean;
}

interface Run {
  query: string;
  caseSensitive: boolean;
  /** Scroll the current match into view (a new query); a search after a page change keeps the view. */
  reveal: boolean;
}

/**
 * Scrolls a match to the middle of the view. The blocks between change height as they are drawn
 * on the way (formulas, code, diagrams), so one smooth scroll to where the match was at the start
 * stops short: the view keeps following the match until those blocks are done.
 */
function revealMatch(mark: HTMLElement): void {
  showRunOf(mark);
  const container = mark.closest<HTMLElement>('[data-testid="scroll-container"]');
  if (!container) {
    mark.scrollIntoView({ behavior: "smooth", block: "center" });
    return;
  }
  holdScroll(container, () => {
    if (!mark.isConnected) return null;
    const box = container.getBoundingClientRect();
    const r = mark.getBoundingClientRect();
    return Math.max(0, container.scrollTop + r.top - box.top - (container.clientHeight - r.height) / 2);
  });
}

function onlyPlaceholders(record: MutationRecord): boolean {
  if (record.type !== "childList") return false;
  const placeholder = (node: Node) => node instanceof Element && node.classList.contains(SPACER_CLASS);
  return [...record.removedNodes].every(placeholder) && [...record.addedNodes].every(placeholder);
}

export class FindController {
  private search: PageSearch | null = null;
  private generation = 0;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private timerKind: "query" | "rerun" | null = null;
  /** The marks were taken out for a change of the page and must come back. */
  private rerun = false;
  /** Blocks whose marks were taken out for their own change, to be searched again once it is in. */
  private readonly scoped = new Set<Element>();
  /** The current match while blocks around it are being redrawn. */
  private heldCurrent: HTMLElement | null = null;
  /** A search whose marks are being taken out in slices. */
  private clearing: PageSearch | null = null;
  /** The current match of a new query has not been scrolled to yet. */
  private revealPending = false;
  private current = 0;
  private searching = false;
  /** What was last searched for, to search again after the page changed. */
  private last: Run | null = null;
  private observer: MutationObserver | null = null;

  constructor(
    private readonly getContainer: () => HTMLElement | null,
    private readonly onChange: (s: FindSnapshot) => void,
  ) {}

  /** Follows the renderer's changes of the article; the answer detaches and takes the marks out. */
  attach(): () => void {
    const end = onDocumentMutation({
      before: (scope) => this.pageChanging(scope),
      after: (scope) => this.pageChanged(scope),
    });
    return () => {
      end();
      this.reset();
    };
  }

  snapshot(): FindSnapshot {
    return { count: this.search?.marks.length ?? 0, current: this.current, searching: this.searching };
  }

  private emit(): void {
    this.onChange(this.snapshot());
  }

  /** Searches `SEARCH_DELAY_MS` from now, cancelling what was pending. */
  schedule(query: string, caseSensitive: boolean): void {
    this.cancelTimer();
    this.timerKind = "query";
    this.timer = setTimeout(() => {
      this.timer = null;
      this.timerKind = null;
      void this.run({ query, caseSensitive, reveal: true }, 0);
    }, SEARCH_DELAY_MS);
  }

  /** Takes every mark out and forgets the search. */
  reset(): void {
    this.cancelTimer();
    this.generation++;
    this.last = null;
    this.rerun = false;
    this.current = 0;
    this.searching = false;
    this.unmark();
    this.emit();
  }

  next(): void {
    this.go(nextIndex(this.current, this.search?.marks.length ?? 0));
  }

  previous(): void {
    this.go(previousIndex(this.current, this.search?.marks.length ?? 0));
  }

  private go(index: number): void {
    if (!this.search || this.search.marks.length === 0) return;
    this.makeCurrent(index, true);
    this.emit();
  }

  private makeCurrent(index: number, reveal: boolean): void {
    const marks = this.search?.marks ?? [];
    marks[this.current]?.classList.remove("current");
    this.observer?.takeRecords();
    this.current = index;
    const mark = marks[index];
    if (!mark) return;
    mark.classList.add("current");
    this.observer?.takeRecords();
    if (reveal) revealMatch(mark);
  }

  private cancelTimer(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.timerKind = null;
  }

  private unmark(): void {
    this.scoped.clear();
    this.heldCurrent = null;
    this.observer?.disconnect();
    this.observer = null;
    this.search?.clear();
    this.search = null;
    this.clearing?.clear();
    this.clearing = null;
  }

  /** Takes the marks out over several tasks (a new query for a search with very many marks). */
  private async unmarkInSlices(generation: number): Promise<boolean> {
    const old = this.search;
    this.search = null;
    this.unmark();
    if (!old) return true;
    // Until it is done, any change of the page finishes it at once (unmark).
    this.clearing = old;
    while (this.clearing === old && !old.clearUntil(performance.now() + SLICE_MS)) {
      await new Promise((resolve) => setTimeout(resolve, 0));
      if (generation !== this.generation) return false;
    }
    if (this.clearing === old) this.clearing = null;
    return true;
  }

  private async run(run: Run, keepIndex: number): Promise<void> {
    const generation = ++this.generation;
    mark("vorn:find-requested");
    if (!(await this.unmarkInSlices(generation))) return;
    this.current = 0;
    this.last = run.query === "" ? null : run;
    this.rerun = false;
    this.revealPending = run.reveal;
    this.searching = run.query !== "";
    this.emit();
    if (run.query === "") return;
    // The whole document drawn, and the blocks near the reader highlighted, typeset and drawn.
    // Blocks far away are finished when the reader comes near them; each then announces its
    // change and only its own marks are looked at again. (Finishing every block of a huge
    // document first would keep the search waiting for minutes.)
    mark("vorn:find-cleared");
    await whenBlocksIdle();
    if (generation !== this.generation) return;
    const container = this.getContainer();
    if (!container) {
      this.searching = false;
      this.emit();
      return;
    }
    mark("vorn:find-start");
    installHighlightStyle(container.ownerDocument);
    const search = new PageSearch(container, run.query, run.caseSensitive);
    this.search = search;
    this.observer = new MutationObserver((records) => {
      // A run of a long document shown as the reader comes near, or hidden again once the reader
      // is far away, only loses or gets back its placeholder: the text stays.
      if (!records.every(onlyPlaceholders)) this.pageChangedUnannounced();
    });
    this.observer.observe(container, { childList: true, subtree: true, characterData: true });
    let placed = false;
    for (;;) {
      const finished = search.step(performance.now() + SLICE_MS);
      this.observer?.takeRecords();
      const target = Math.min(keepIndex, search.marks.length - 1);
      if (!placed && search.marks.length > 0 && (finished || search.marks.length > keepIndex)) {
        placed = true;
        this.revealPending = false;
        this.makeCurrent(target, run.reveal);
        mark("vorn:find-first-match");
      }
      if (finished) break;
      this.emit();
      await new Promise((resolve) => setTimeout(resolve, 0));
      if (generation !== this.generation) return;
    }
    this.searching = false;
    mark("vorn:find-done", { count: search.marks.length });
    this.emit();
  }

  /** The renderer is about to change the article: nothing of ours may be in its way. */
  private pageChanging(scope: Element | null): void {
    this.clearing?.clear();
    this.clearing = null;
    // A search still waiting for the page walks the text once it is there.
    if (!this.last || !this.search) return;
    if (scope) {
      const where = this.search.position(scope);
      if (where === "ahead") return;
      if (where === "past") {
        // One block changes: only its marks go, and come back when it is drawn.
        this.scoped.add(scope);
        this.heldCurrent ??= this.search.marks[this.current] ?? null;
        if (this.search.clearWithin(scope)) {
          const kept = this.heldCurrent ? this.search.marks.indexOf(this.heldCurrent) : -1;
          if (kept >= 0) this.current = kept;
          this.emit();
        }
        this.observer?.takeRecords();
        return;
      }
    }
    this.generation++;
    this.unmark();
    this.rerun = true;
    this.emit();
  }

  /** The change is in: search the new text again, keeping the reader's place. */
  private pageChanged(scope: Element | null): void {
    const last = this.last;
    if (!last) return;
    if (scope && this.search) {
      const where = this.search.position(scope);
      if (where === "past") {
        // Also when the walk passed the block between its announcement and its change: what
        // the walk put there is taken out first.
        this.scoped.delete(scope);
        this.heldCurrent ??= this.search.marks[this.current] ?? null;
        this.search.clearWithin(scope);
        this.searchWithin(scope, last);
        return;
      }
      if (where === "ahead") {
        // A part not searched yet: the walk will get there.
        this.observer?.takeRecords();
        return;
      }
      this.pageChanging(null);
    }
    if (!this.rerun || this.timerKind === "query") return;
    const keep = this.current;
    const reveal = this.revealPending;
    this.cancelTimer();
    this.searching = true;
    this.emit();
    this.timerKind = "rerun";
    this.timer = setTimeout(() => {
      this.timer = null;
      this.timerKind = null;
      void this.run({ ...last, reveal }, keep);
    }, SEARCH_DELAY_MS);
  }

  private searchWithin(scope: Element, run: Run): void {
    const search = this.search!;
    const current = this.heldCurrent ?? search.marks[this.current] ?? null;
    if (this.scoped.size === 0) this.heldCurrent = null;
    if (scope.isConnected) {
      const part = new PageSearch(scope, run.query, run.caseSensitive);
      part.step(Infinity);
      search.absorb(part);
    }
    this.observer?.takeRecords();
    const kept = current ? search.marks.indexOf(current) : -1;
    if (kept >= 0) this.current = kept;
    else if (search.marks.length > 0) this.makeCurrent(Math.min(this.current, search.marks.length - 1), false);
    else this.current = 0;
    this.emit();
  }

  private pageChangedUnannounced(): void {
    // Whatever is left of our nodes goes; then the same as an announced change of everything.
    this.pageChanging(null);
    this.pageChanged(null);
  }
}
