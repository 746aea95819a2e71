// Puts a document into its article: the markup of ./staticHtml.ts, parsed by the web view in a
// few large steps (the first screenful at once, the rest in tasks of a bounded length), with
// behaviour attached afterwards. Only the code and diagram blocks are views of the view layer,
// and only once they come near the viewport; formulas are typeset there too. Nothing of a
// replaced document is kept: its elements, marks, queued work and block views go with it.
import type { AstNode } from "@/lib/types";
import { beginWork, enqueueWork, type WorkHandle } from "@/components/blocks/workQueue";
import { loadKatex, type KatexRenderer } from "@/lib/math";
import { messageOf } from "@/lib/errors";
import { nextTask } from "@/lib/nextTask";
import { codeBlockMarkup } from "./codeBlockMarkup";
import { MARK_ATTRIBUTE, newBuild, node as nodeHtml, type LiveMark } from "./staticHtml";
import { sanitizeHtml } from "./sanitize";
import { rewriteImageSources } from "./imageSources";
import { nodeWeight } from "./nodeWeight";
import { estimateRun, type Metrics } from "./runHeights";
import { beginDocumentMutation, endDocumentMutation } from "./renderStatus";

/** A code or diagram block: plain markup until it is near, then a block view drawing into `host`. */
export interface LiveBlock {
  id: number;
  kind: "code" | "mermaid";
  host: HTMLElement;
  node: AstNode;
  /** Where it stands in the tree (indices from the top); a reload keeps a block at the same place. */
  path: string;
  /** The plain markup the view replaces once it has drawn. */
  staticNodes: ChildNode[];
}

/** What `mark` on an element of the article means when it is clicked. */
export type ClickMark = Extract<LiveMark, { kind: "fragment" | "footnote" | "checkbox" }>;

export interface DrawerHost {
  /** The block views to show now changed (they are drawn by the view layer). */
  setBlocks(blocks: readonly LiveBlock[]): void;
  /** The whole document is in the article, or it is not yet. */
  pending(isPending: boolean): void;
  /** The first screenful is in (for the benchmark's marks). */
  shown?(): void;
}

// Top-level nodes are grouped in fixed runs of boxes of their own in a long document: the web
// view then lays out and paints a run at a time, and skips runs off screen, at a height known
// from an earlier drawing of the same document, from the run the reload replaces, or else
// estimated (./runHeights.ts). A run is laid out as it comes near the viewport; a change of its
// height while it is above the viewport moves the scroll offset with it, so what the reader
// looks at stays put. The boxes have no margins, padding or borders, so the blocks' margins
// collapse through them and nothing moves on screen. Short documents keep their blocks directly
// in the article.
// A run is a few screens: scrolling onto a run that was skipped lays out the whole run in that
// frame, so a long run makes that frame long, while every run costs the observers a little in
// every frame.
export const RUN_NODES = 32;
// The first screenful: drawn at once, in the first paint.
const FIRST_RUNS = 3;
export const BOX_RUNS_FROM = 512;
/** What holds the place of a run's content before it is drawn, and of drawn content not shown yet. */
export const SPACER_CLASS = "markdown-run-space";
// A drawing step inserts runs until it has spent this long (building and parsing the markup,
// styling and laying out the new elements, which the step does itself so that its measured time
// is its whole cost): long enough that the frames between steps are a small share, short enough
// that scrolling and keys never wait long (drawing pauses while they come, see INPUT_QUIET_MS).
const STEP_TARGET_MS = 50;
// A step's size follows the measured speed; this many units of node weight to begin with.
const FIRST_STEP_WEIGHT = 1500;
// The reader comes first: the web view hands the page one key at a time, each only once the page's
// thread is free, so drawing steps between keys would make each key wait for one. Drawing pauses
// until the keys, wheel and pointer have been still this long.
export const INPUT_QUIET_MS = 150;
// A run shown for the reader goes back behind its spacer once the view is this many screens away
// from it: whenever a run above moves, the web view's work for the runs below grows with what they
// show, and so does the memory of the page as the reader reads on.
const HIDE_SCREENS = 4;
// Runs hidden again per task, while the reader's input is still.
const HIDE_PER_TASK = 4;

let lastInputAt = -Infinity;
let listening = false;

function listenForInput(): void {
  if (listening || typeof window === "undefined") return;
  listening = true;
  const note = () => (lastInputAt = performance.now());
  for (const type of ["keydown", "wheel", "pointerdown", "touchstart"])
    window.addEventListener(type, note, { capture: true, passive: true });
}

/** How long the next drawing step waits for the reader's input to settle. */
export function inputDelay(now = performance.now()): number {
  return Math.max(0, lastInputAt + INPUT_QUIET_MS - now);
}

interface Run {
  el: HTMLElement | null;
  math: { el: HTMLElement; value: string; displayMode: boolean }[];
  blocks: LiveBlock[];
  mounted: boolean;
  work: WorkHandle[];
}

let nextBlockId = 0;

// The heights runs had when a document was last shown, so that showing it again (another tab and
// back) lays it out exactly as before and its remembered scroll offset finds the same place.
const shownHeights = new WeakMap<readonly AstNode[], number[]>();
// Measured over estimated height of the runs laid out so far: estimates get closer with use.
let estimateScale = 1;
let measuredRuns = 0;

/** The element whose overflow scrolls `el`, or null for the viewport. */
function scrollParent(el: Element): Element | null {
  for (let a = el.parentElement; a; a = a.parentElement) {
    const overflow = getComputedStyle(a).overflowY;
    if (overflow === "auto" || overflow === "scroll") return a;
  }
  return null;
}

export class DocumentDrawer {
  private content: readonly AstNode[] = [];
  private key: string | null | undefined = undefined;
  private boxed = false;
  /** Runs of the shown document (a short document has one, the article itself). */
  private runs: Run[] = [];
  /** During a reload in place: the old document's runs not yet replaced. */
  private stale: Run[] = [];
  /**
   * The box of every run of a long document, in place from the start and filled as drawing comes
   * to it. The article's list of children never changes while drawing: adding a child lays out
   * the whole list (tens of milliseconds on a long page), filling a box skipped off screen does not.
   */
  private boxes: HTMLElement[] = [];
  /** Block views of the old document, by place and kind, that a reload can keep. */
  private keep = new Map<string, LiveBlock>();
  /** How many runs are drawn; in a long document they are drawn near the viewport first. */
  private drawn = 0;
  /** Where drawing in order goes on: every run before it is drawn. */
  private cursor = 0;
  private cancelTask: (() => void) | null = null;
  private stepWeight = FIRST_STEP_WEIGHT;
  private collapsed = false;
  /** Block views alive now, by id, in the order they came to life. */
  private mounted = new Map<number, LiveBlock>();
  readonly marks = new WeakMap<Element, ClickMark>();
  private disposed = false;
  /** Per run: the height it stands at now, and its estimate before any scaling. */
  private heights: number[] = [];
  private estimates: number[] = [];
  private replaced: number[] = [];
  private metrics: Metrics = { em: 16, charsPerLine: 100 };
  private resize: ResizeObserver | null = null;
  private runIndex = new WeakMap<Element, number>();
  private scroller: Element | null | undefined = undefined;
  /** Watches shown runs of a long document for the view moving far from them. */
  private far: IntersectionObserver | null = null;
  private toHide = new Set<HTMLElement>();
  /** Shown runs the view has come near since: only those are hidden again once it leaves. */
  private seenNear = new WeakSet<Element>();
  private cancelHide: (() => void) | null = null;

  constructor(
    private readonly article: HTMLElement,
    private readonly host: DrawerHost,
  ) {
    drawers.set(article, this);
  }

  get isComplete(): boolean {
    return this.drawn >= this.runCount();
  }

  private runCount(): number {
    return this.boxed ? Math.ceil(this.content.length / RUN_NODES) : this.content.length > 0 ? 1 : 0;
  }

  /** Shows `content`: a new key draws afresh, the same key updates the shown document in place. */
  show(content: readonly AstNode[], key: string | null | undefined, collapsed: boolean): void {
    if (content === this.content && key === this.key) return;
    this.collapsed = collapsed;
    const inPlace = key === this.key && this.drawn > 0;
    this.cancelTask?.();
    this.cancelTask = null;
    beginDocumentMutation();
    if (inPlace) {
      // Old runs stay on screen until the new ones take their places, so the page never gets
      // shorter on the way and the reading position holds.
      this.stale = this.staleRuns();
      for (const run of this.stale)
        for (const b of run.blocks) if (this.mounted.get(b.id) === b) this.keep.set(`${b.kind}:${b.path}`, b);
    } else {
      this.clear();
    }
    const oldHeights = inPlace ? this.heights : [];
    this.content = content;
    this.key = key;
    this.boxed = content.length >= BOX_RUNS_FROM;
    if (this.boxed) listenForCopy();
    this.runs = [];
    this.boxes = [];
    this.drawn = 0;
    this.cursor = 0;
    this.prepareHeights(oldHeights);
    if (this.boxed) this.placeBoxes(FIRST_RUNS);
    // The first screenful now, so it is in the first paint: a reload's where the reader is, a new
    // document's at its top (the offset the view stands at now may be another tab's).
    this.drawRuns(FIRST_RUNS, Infinity, inPlace, true);
    endDocumentMutation();
    this.host.shown?.();
    this.continue();
  }

  /** Draws the rest of the document now (a jump or export needs all of it). */
  finish(): void {
    if (this.isComplete) return;
    this.cancelTask?.();
    this.cancelTask = null;
    beginDocumentMutation();
    if (this.boxed) this.placeBoxes(Infinity);
    this.drawRuns(Infinity);
    endDocumentMutation();
    this.continue();
  }

  /** Code blocks not yet brought to life follow the collapse flag here. */
  setCollapsed(collapsed: boolean): void {
    if (collapsed === this.collapsed) return;
    this.collapsed = collapsed;
    beginDocumentMutation();
    for (const run of this.runs) {
      if (!run || run.mounted) continue;
      for (const b of run.blocks) {
        if (b.kind !== "code" || b.node.type !== "CodeBlock") continue;
        b.host.innerHTML = codeBlockMarkup(b.node.data.language, b.node.data.code.trim(), collapsed);
        b.staticNodes = [...b.host.childNodes];
      }
    }
    endDocumentMutation();
  }

  dispose(): void {
    this.disposed = true;
    this.resize?.disconnect();
    this.resize = null;
    this.cancelTask?.();
    this.cancelTask = null;
    this.clear();
    this.content = [];
    this.host.pending(false);
  }

  private clear(): void {
    this.resize?.disconnect();
    this.far?.disconnect();
    this.toHide.clear();
    this.cancelHide?.();
    this.cancelHide = null;
    this.article.replaceChildren();
    for (const run of [...this.runs, ...this.stale]) if (run) this.dropRun(run);
    this.runs = [];
    this.stale = [];
    this.boxes = [];
    this.keep.clear();
    this.mounted.clear();
    this.publishBlocks();
  }

  /** What stands in the article now, run by run, as the old document of a reload. */
  private staleRuns(): Run[] {
    if (this.boxes.length === 0) return [...this.runs.slice(0, this.drawn), ...this.stale.slice(this.drawn)].filter(Boolean);
    const empty = (el: HTMLElement): Run => ({ el, math: [], blocks: [], mounted: false, work: [] });
    // Boxes not drawn yet hold the content of an earlier reload, or nothing; old boxes past the
    // end of the document shown now are still in the article too.
    return [
      ...this.boxes.map((el, i) => this.runs[i] ?? (this.stale[i]?.el === el ? this.stale[i] : empty(el))),
      ...this.stale.slice(this.boxes.length),
    ];
  }

  /**
   * Puts boxes for the next runs of the new document in the article, keeping the old runs' boxes:
   * at least `min` of them, and all whose heights are known already.
   */
  private placeBoxes(min: number): void {
    if (this.boxes.length === 0 && this.stale[0]?.el === this.article) {
      // A short document grew long: its blocks stood directly in the article.
      this.article.replaceChildren();
      for (const old of this.stale) this.dropRun(old);
      this.stale = [];
    }
    const total = this.runCount();
    const added: HTMLElement[] = [];
    for (let i = this.boxes.length; i < total; i++) {
      const old = this.stale[i]?.el;
      if (old && old.isConnected && old !== this.article) {
        // Keeps its size (measured or remembered) and its content until the new run fills it;
        // no estimate needed, so an old document's boxes are all kept at once.
        if (this.heights[i] === undefined) this.heights[i] = this.replaced[i] ?? this.heightOf(i);
        this.boxes.push(old);
        continue;
      }
      // Only estimating takes time: a document shown before has its heights already.
      if (i >= min && this.heights[i] === undefined) break;
      const height = Math.round(this.heightOf(i));
      const el = document.createElement("div");
      el.className = "markdown-run";
      el.style.cssText = `content-visibility: auto; contain-intrinsic-size: auto ${height}px;`;
      // On screen before it is drawn, an empty box would be laid out at no height and pull the
      // page up under the reader; the spacer holds its place (and goes with the first content).
      el.append(spacerOf(height));
      this.runIndex.set(el, i);
      this.observeSize(el);
      this.boxes.push(el);
      added.push(el);
    }
    // New boxes stand for runs past the old document's end, so they follow all of its boxes; old
    // boxes past the new document's end go once it is complete (finishReload).
    this.article.append(...added);
  }

  private dropRun(run: Run): void {
    if (run.el && run.el !== this.article) {
      this.resize?.unobserve(run.el);
      // Any element of a removed tree that script still holds keeps the whole tree alive until
      // the next full collection; emptied, the run's elements go at once.
      if (!run.el.isConnected) run.el.replaceChildren();
    }
    for (const w of run.work) w.cancel();
    run.work = [];
    run.math = [];
  }

  /** Hands the living block views to the view layer, without those whose place is gone. */
  private publishBlocks(): void {
    if (this.disposed) return;
    for (const [id, b] of this.mounted) if (!b.host.isConnected && this.keep.get(`${b.kind}:${b.path}`) !== b) this.mounted.delete(id);
    this.host.setBlocks([...this.mounted.values()]);
  }

  private continue(): void {
    if (this.disposed) return;
    if (this.isComplete) {
      this.finishReload();
      this.host.pending(false);
      return;
    }
    this.host.pending(true);
    listenForInput();
    // What the reader looks at is drawn at once; the rest waits for the reader's input to settle.
    const delay = this.nearUndrawn().length > 0 ? 0 : inputDelay();
    if (delay > 0) {
      const timer = setTimeout(() => {
        this.cancelTask = null;
        this.continue();
      }, delay);
      this.cancelTask = () => clearTimeout(timer);
      return;
    }
    this.cancelTask = nextTask(() => {
      this.cancelTask = null;
      // A key that came while this step waited for its turn pauses it too.
      if (inputDelay() > 0 && this.nearUndrawn().length === 0) return this.continue();
      const t0 = performance.now();
      beginDocumentMutation();
      // The first step places the rest of the boxes: each box's height is estimated from its
      // nodes' text, which for a long document takes longer than the first screen may wait, and
      // every box added lays the article out again, so all at once.
      if (this.boxed && this.boxes.length < this.runCount()) this.placeBoxes(Infinity);
      const weight = this.drawRuns(Infinity, this.stepWeight);
      endDocumentMutation();
      const ms = performance.now() - t0;
      // Move halfway towards the measured rate so that one noisy step does not swing it. The
      // article's list of children does not change while drawing, so the step's layout is that
      // of its own content, and counts.
      if (ms > 0 && weight > 0) this.stepWeight = Math.max(200, (this.stepWeight + (weight / ms) * STEP_TARGET_MS) / 2);
      this.continue();
    });
  }

  /** The old document's leftovers once the new one is complete. */
  private finishReload(): void {
    if (this.stale.length === 0 && this.keep.size === 0) return;
    beginDocumentMutation();
    for (let i = this.runCount(); i < this.stale.length; i++) {
      if (this.stale[i].el === this.article) continue;
      this.stale[i].el?.remove();
      this.dropRun(this.stale[i]);
    }
    for (const run of this.stale) this.dropRun(run);
    this.stale = [];
    this.keep.clear();
    this.publishBlocks();
    endDocumentMutation();
  }

  /**
   * Draws up to `maxRuns` runs, stopping once `maxWeight` of nodes is drawn: first those near the
   * viewport, then on in order. Answers the weight drawn.
   */
  private drawRuns(maxRuns: number, maxWeight = Infinity, nearFirst = true, firstScreen = false): number {
    const total = this.runCount();
    const fresh: Run[] = [];
    const indices: number[] = [];
    /** Per fresh run: near the reader, so shown at once rather than behind its spacer. */
    const shown: boolean[] = [];
    let html = "";
    const build = newBuild(this.collapsed, this.key ?? null);
    let weight = 0;
    const near = nearFirst ? this.nearUndrawn() : [];
    for (;;) {
      if (this.drawn >= total || fresh.length >= maxRuns || weight >= maxWeight) break;
      let i = near.shift();
      const isNear = i !== undefined || firstScreen;
      if (i === undefined) {
        while (this.runs[this.cursor]) this.cursor++;
        i = this.cursor;
        // Runs are drawn into their boxes: none past the boxes placed so far.
        if (this.boxed && i >= this.boxes.length) break;
      }
      if (i >= total || this.runs[i]) continue;
      const from = this.boxed ? i * RUN_NODES : 0;
      const to = this.boxed ? Math.min(this.content.length, from + RUN_NODES) : this.content.length;
      build.out = [];
      for (let n = from; n < to; n++) {
        nodeHtml(build, this.content[n], String(n));
        weight += nodeWeight(this.content[n]);
      }
      // In a long document each run's markup is wrapped to be parsed apart, then moved into its box.
      html += this.boxed ? `<div>${build.out.join("")}</div>` : build.out.join("");
      const run: Run = { el: null, math: [], blocks: [], mounted: false, work: [] };
      fresh.push(run);
      indices.push(i);
      shown.push(isNear);
      this.runs[i] = run;
      this.drawn++;
    }
    if (fresh.length === 0) return 0;

    const range = document.createRange();
    range.selectNodeContents(this.article);
    const fragment = range.createContextualFragment(html);
    this.attachMarks(fragment, build.marks, fresh);

    if (this.boxed) {
      const wrappers = [...fragment.children];
      // Each new run's content takes the place of the old document's run in the same box.
      for (let k = 0; k < fresh.length; k++) {
        const box = this.boxes[indices[k]];
        const old = this.stale[indices[k]];
        if (old && old.el === box) {
          // The box stays (observed, sized): only the old run's content and work go.
          old.el = null;
          this.dropRun(old);
        }
        // A run drawn far from the reader waits behind a spacer of its height: its blocks are in
        // the page (find, export and copying read them) but styled and laid out only once it comes
        // near (showRunOf), which is most of what drawing a long document cost.
        if (shown[k]) {
          box.replaceChildren(...wrappers[k].childNodes);
          this.watchShown(box);
        } else {
          box.replaceChildren(spacerOf(Math.round(this.heightOf(indices[k]))), ...wrappers[k].childNodes);
        }
        fresh[k].el = box;
      }
      // Styles and lays out the new runs now, within the step, so that its measured time is its
      // whole cost (off screen only their boxes are built; the runs themselves are skipped).
      void this.article.offsetHeight;
    } else {
      fresh[0].el = this.article;
      for (const old of this.stale) this.dropRun(old);
      this.stale = [];
      this.article.replaceChildren(fragment);
    }
    for (const run of fresh) this.queueRunWork(run);
    return weight;
  }

  /** Runs not drawn yet within a screen of the viewport, top first. */
  private nearUndrawn(): number[] {
    if (!this.boxed || this.boxes.length === 0 || this.drawn >= this.boxes.length) return [];
    if (this.scroller === undefined) this.scroller = scrollParent(this.article);
    const view = this.scroller ? this.scroller.getBoundingClientRect() : { top: 0, bottom: window.innerHeight };
    const screen = view.bottom - view.top;
    if (screen <= 0) return [];
    const top = view.top - screen;
    const bottom = view.bottom + screen;
    // Boxes stand in order: find the first that ends below the top, then walk down.
    let lo = 0;
    let hi = this.boxes.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (this.boxes[mid].getBoundingClientRect().bottom <= top) lo = mid + 1;
      else hi = mid;
    }
    const out: number[] = [];
    for (let i = lo; i < this.boxes.length; i++) {
      const box = this.boxes[i].getBoundingClientRect();
      if (box.top >= bottom) break;
      // A box without a size is not laid out (not in a shown page).
      if (!this.runs[i] && box.height > 0) out.push(i);
    }
    return out;
  }

  /** The height each run of the new document starts at (see RUN_NODES). */
  private prepareHeights(replaced: number[]): void {
    this.estimates = [];
    if (!this.boxed) {
      this.heights = [];
      return;
    }
    const em = parseFloat(getComputedStyle(this.article).fontSize) || 16;
    const width = this.article.clientWidth || 800;
    this.metrics = { em, charsPerLine: Math.max(20, width / (em * 0.5)) };
    const known = shownHeights.get(this.content);
    // Filled in run by run as they are drawn (see heightOf).
    this.replaced = replaced;
    this.heights = known ?? [];
    if (!known) shownHeights.set(this.content, this.heights);
  }

  /** The height run `i` starts at: as last shown, as the run it replaces, or estimated. */
  private heightOf(i: number): number {
    if (this.heights[i] !== undefined) return this.heights[i];
    const from = i * RUN_NODES;
    this.estimates[i] = estimateRun(this.content, from, Math.min(this.content.length, from + RUN_NODES), this.metrics);
    this.heights[i] ??= this.replaced[i] ?? this.estimates[i] * estimateScale;
    return this.heights[i];
  }

  private observeSize(el: Element): void {
    if (typeof ResizeObserver === "undefined") return;
    this.resize ??= new ResizeObserver((entries) => this.onResize(entries));
    this.resize.observe(el);
  }

  /** Runs laid out (or changed) since the last frame: keep what the reader sees in place. */
  private onResize(entries: ResizeObserverEntry[]): void {
    if (this.scroller === undefined) this.scroller = scrollParent(this.article);
    const scroller = this.scroller;
    const top = scroller ? scroller.getBoundingClientRect().top : 0;
    let shift = 0;
    for (const entry of entries) {
      const i = this.runIndex.get(entry.target);
      if (i === undefined || !entry.target.isConnected) continue;
      const size = entry.borderBoxSize?.[0]?.blockSize ?? (entry.target as HTMLElement).offsetHeight;
      const before = this.heights[i];
      if (before === undefined || Math.abs(size - before) < 0.5) continue;
      this.heights[i] = size;
      if (this.estimates[i] > 0) {
        const ratio = size / this.estimates[i];
        estimateScale = measuredRuns++ === 0 ? ratio : estimateScale * 0.8 + ratio * 0.2;
      }
      if (entry.target.getBoundingClientRect().bottom <= top) shift += size - before;
    }
    if (shift !== 0 && scroller) scroller.scrollTop += shift;
  }

  /** Gives the marked elements of freshly parsed markup their behaviour, and removes the marks. */
  private attachMarks(root: DocumentFragment, marks: LiveMark[], runs: Run[]): void {
    if (marks.length === 0) return;
    const els = root.querySelectorAll<HTMLElement>(`[${MARK_ATTRIBUTE}]`);
    const runOf = (el: Element): Run => {
      if (!this.boxed) return runs[0];
      let top: Element = el;
      while (top.parentNode !== root) top = top.parentNode as Element;
      return runs[Array.prototype.indexOf.call(root.children, top)] ?? runs[0];
    };
    let lastTop: Element | null = null;
    let lastRun: Run | null = null;
    for (const el of els) {
      const m = marks[Number(el.getAttribute(MARK_ATTRIBUTE))];
      el.removeAttribute(MARK_ATTRIBUTE);
      if (!m) continue;
      switch (m.kind) {
        case "fragment":
        case "footnote":
          this.marks.set(el, m);
          break;
        case "checkbox":
          this.marks.set(el, m);
          break;
        case "html":
          el.innerHTML = rewriteImageSources(sanitizeHtml(m.value), m.documentPath);
          break;
        case "math":
        case "code":
        case "mermaid": {
          // Runs are found by walking up; consecutive marks mostly share one.
          let run: Run;
          if (this.boxed) {
            let top: Element = el;
            while (top.parentNode !== root) top = top.parentNode as Element;
            run = top === lastTop && lastRun ? lastRun : runOf(el);
            lastTop = top;
            lastRun = run;
          } else {
            run = runs[0];
          }
          if (m.kind === "math") {
            run.math.push({ el, value: m.value, displayMode: m.displayMode });
            break;
          }
          const kept = this.keep.get(`${m.kind}:${m.path}`);
          if (kept) {
            // A reload keeps the block view at the same place: its state (collapsed, last
            // highlighted output) stays, and it redraws with the new code.
            this.keep.delete(`${m.kind}:${m.path}`);
            el.replaceWith(kept.host);
            run.blocks.push({ ...kept, node: m.node, staticNodes: [] });
          } else {
            run.blocks.push({ id: ++nextBlockId, kind: m.kind, host: el, node: m.node, path: m.path, staticNodes: [...el.childNodes] });
          }
          break;
        }
      }
    }
  }

  /**
   * Queues what a run needs once it comes near the viewport: its block views, then its
   * formulas. Far runs wait, unless everything is asked for (export and print).
   */
  private queueRunWork(run: Run): void {
    const el = run.el!;
    // First of the run's work, so that its blocks are shown before they come to life. It styles
    // and lays the run out at once: the queue's slices then count that cost, instead of showing
    // every near run in one slice and leaving all of it to the next frame.
    if (el !== this.article && isBehindSpacer(el)) this.queueShow(run);
    if (run.blocks.length > 0) {
      // A run that keeps living blocks of a reload is where the reader is: it lives at once.
      if (run.blocks.some((b) => this.mounted.has(b.id))) this.mountRun(run);
      else {
        run.work.push(enqueueWork(el, once(() => this.mountRun(run)), { lazy: true }));
        // A diagram's placeholder pulses; far from the viewport that would only keep the page
        // busy. Its block view draws a fresh one, pulsing, when it comes near.
        for (const b of run.blocks) {
          if (b.kind !== "mermaid") continue;
          for (const a of b.host.firstElementChild?.getAnimations?.() ?? []) a.pause();
        }
      }
    }
    if (run.math.length > 0) {
      const pending = beginWork();
      void loadKatex().then(
        (render) => {
          pending();
          if (run.math.length === 0) return;
          run.work.push(enqueueWork(el, this.typeset(run, render), { lazy: true }));
        },
        (error) => {
          pending();
          const message = messageOf(error, "Failed to render math");
          beginDocumentMutation(el);
          for (const m of run.math) m.el.replaceWith(mathError(message));
          run.math = [];
          endDocumentMutation(el);
        },
      );
    }
  }

  private queueShow(run: Run): void {
    const el = run.el!;
    run.work.push(
      enqueueWork(
        el,
        once(() => {
          showRunOf(el);
          void el.offsetHeight;
        }),
        { lazy: true },
      ),
    );
  }

  /** A run of a long document is shown now: watch for the view leaving it far behind. */
  watchShown(box: HTMLElement): void {
    if (typeof IntersectionObserver === "undefined" || this.disposed) return;
    if (this.scroller === undefined) this.scroller = scrollParent(this.article);
    this.far ??= new IntersectionObserver((entries) => this.onFar(entries), {
      root: this.scroller,
      rootMargin: `${HIDE_SCREENS * 100}% 0px`,
    });
    this.far.observe(box);
  }

  private onFar(entries: IntersectionObserverEntry[]): void {
    for (const entry of entries) {
      const box = entry.target as HTMLElement;
      // A run shown far from the view (for a jump or a match the view is on its way to) stays
      // until the view has been near it.
      if (entry.isIntersecting) {
        this.seenNear.add(box);
        this.toHide.delete(box);
      } else if (this.seenNear.has(box)) {
        this.toHide.add(box);
      }
    }
    this.scheduleHide();
  }

  private scheduleHide(): void {
    if (this.cancelHide || this.toHide.size === 0 || this.disposed) return;
    const timer = setTimeout(() => {
      this.cancelHide = null;
      if (inputDelay() > 0) return this.scheduleHide();
      let hidden = 0;
      for (const box of this.toHide) {
        if (hidden >= HIDE_PER_TASK) break;
        this.toHide.delete(box);
        if (this.hideRun(box)) hidden++;
      }
      this.scheduleHide();
    }, Math.max(INPUT_QUIET_MS, inputDelay()));
    this.cancelHide = () => clearTimeout(timer);
  }

  /** Puts a shown run far from the view back behind a spacer of its height. */
  private hideRun(box: HTMLElement): boolean {
    const i = this.runIndex.get(box);
    const run = i === undefined ? undefined : this.runs[i];
    if (!run || run.el !== box || !box.isConnected || !box.firstChild || isBehindSpacer(box)) return false;
    // What the reader holds stays: the focus, and a selection being made or copied.
    if (box.contains(document.activeElement)) return false;
    if (document.getSelection()?.containsNode(box, true)) return false;
    const height = this.heights[i!] ?? box.getBoundingClientRect().height;
    this.far?.unobserve(box);
    this.seenNear.delete(box);
    box.prepend(spacerOf(Math.round(height)));
    this.queueShow(run);
    return true;
  }

  private mountRun(run: Run): void {
    if (run.mounted || this.disposed) return;
    run.mounted = true;
    if (run.blocks.length === 0) return;
    for (const b of run.blocks) this.mounted.set(b.id, b);
    // The block views replace the run's plain markup: a change within the run.
    const scope = run.el && run.el !== this.article ? run.el : null;
    beginDocumentMutation(scope);
    try {
      this.publishBlocks();
    } finally {
      endDocumentMutation(scope);
    }
  }

  /** Typesets the run's formulas a few at a time, each batch one change of the article. */
  private typeset(run: Run, render: KatexRenderer): Iterator<unknown, unknown> {
    let i = 0;
    // A change within the run only (the whole article when it is not boxed in runs).
    const scope = run.el && run.el !== this.article ? run.el : null;
    return {
      next: () => {
        const deadline = performance.now() + 4;
        beginDocumentMutation(scope);
        try {
          while (i < run.math.length) {
            const m = run.math[i++];
            try {
              render(m.value, m.el, m.displayMode);
            } catch (error) {
              m.el.replaceWith(mathError(messageOf(error, "Failed to render math")));
            }
            if (performance.now() >= deadline) break;
          }
        } finally {
          endDocumentMutation(scope);
        }
        const done = i >= run.math.length;
        if (done) run.math = [];
        return { done, value: undefined };
      },
    };
  }
}

function spacerOf(height: number): HTMLElement {
  const spacer = document.createElement("div");
  spacer.className = SPACER_CLASS;
  spacer.style.height = `${height}px`;
  return spacer;
}

/** Whether the run box holds drawn blocks still hidden behind its spacer (see the stylesheet). */
function isBehindSpacer(box: Element): boolean {
  const first = box.firstElementChild;
  return !!first && first.classList.contains(SPACER_CLASS) && first.nextSibling !== null;
}

/**
 * Shows the run of a long document that holds `el`, if it was drawn far from the reader and still
 * waits behind its spacer: call before measuring an element of the document or scrolling to it.
 */
export function showRunOf(el: Element | null | undefined): void {
  const box = el?.closest<HTMLElement>(".markdown-run");
  if (!box || !isBehindSpacer(box)) return;
  box.firstElementChild!.remove();
  if (box.parentElement) drawers.get(box.parentElement)?.watchShown(box);
}

/** The drawer of each article, for runs shown from outside it. */
const drawers = new WeakMap<Element, DocumentDrawer>();

/** Shows every hidden run that the ranges touch (copying leaves out what is not shown). */
export function showRunsIn(ranges: readonly Range[], root: ParentNode = document): void {
  if (ranges.length === 0) return;
  for (const box of root.querySelectorAll(".markdown-run")) {
    if (isBehindSpacer(box) && ranges.some((r) => r.intersectsNode(box))) showRunOf(box);
  }
}

let copyListening = false;

function listenForCopy(): void {
  if (copyListening || typeof document === "undefined") return;
  copyListening = true;
  document.addEventListener(
    "copy",
    () => {
      const selection = document.getSelection();
      if (!selection || selection.isCollapsed) return;
      const ranges: Range[] = [];
      for (let i = 0; i < selection.rangeCount; i++) ranges.push(selection.getRangeAt(i));
      showRunsIn(ranges);
    },
    { capture: true },
  );
}

function mathError(message: string): HTMLElement {
  const span = document.createElement("span");
  span.className = "math-error";
  span.append("Math error: ", message);
  return span;
}

function once(run: () => void): Iterator<unknown, unknown> {
  return {
    next() {
      run();
      return { done: true, value: undefined };
    },
  };
}

export { scrollParent };
