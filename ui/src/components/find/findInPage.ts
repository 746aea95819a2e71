// Find in the rendered page: matches in the text nodes under a container, each wrapped in a
// highlight element, and the clearing that puts every text node back exactly as it was.
//
// The view layer keeps references to the text nodes it drew and updates or removes them later, so
// wrapping never replaces or merges those nodes: a matched node keeps its place (and the text
// before its first match), the marks and the rest of its text follow it as nodes of our own, and
// clearing removes ours and gives the node its text back.

export const HIGHLIGHT_CLASS = "search-highlight";
export const STYLE_ID = "search-highlight-style";
export const HIGHLIGHT_CSS =
  "mark.search-highlight { background-color: hsl(var(--primary) / 0.3); color: inherit; border-radius: 2px; padding: 0 1px; }\n" +
  "mark.search-highlight.current { background-color: hsl(var(--primary) / 0.6); outline: 2px solid hsl(var(--primary)); }";

/** Text that is never searched: code and styles of the page, the find bar, our own marks. */
const EXCLUDED = "script, style, .search-bar, mark.search-highlight";
const SVG_NS = "http://www.w3.org/2000/svg";

export interface Span {
  start: number;
  end: number;
}

/**
 * Lower-cases `text` and maps every position of the result back to the text. Some characters
 * change length when lower-cased (a capital I with a dot above becomes two); their matches must
 * still cover the letters the reader sees.
 */
function lowered(text: string): { text: string; origin: number[] | null } {
  const lower = text.toLowerCase();
  if (lower.length === text.length) return { text: lower, origin: null };
  const origin: number[] = [];
  let out = "";
  for (let i = 0; i < text.length; ) {
    const cp = text.codePointAt(i)!;
    const ch = String.fromCodePoint(cp);
    const lc = ch.toLowerCase();
    for (let k = 0; k < lc.length; k++) origin.push(i);
    out += lc;
    i += ch.length;
  }
  origin.push(text.length);
  return { text: out, origin };
}

/** Every occurrence of the query in the text, overlapping ones included, in order. */
export function findInText(text: string, query: string, caseSensitive: boolean): Span[] {
  if (query === "") return [];
  const spans: Span[] = [];
  if (caseSensitive) {
    for (let at = text.indexOf(query); at !== -1; at = text.indexOf(query, at + 1)) spans.push({ start: at, end: at + query.length });
    return spans;
  }
  const needle = query.toLowerCase();
  const hay = lowered(text);
  for (let at = hay.text.indexOf(needle); at !== -1; at = hay.text.indexOf(needle, at + 1)) {
    if (!hay.origin) {
      spans.push({ start: at, end: at + needle.length });
      continue;
    }
    const origin = hay.origin;
    const start = origin[at];
    // The match ends after the character of the text that its last unit came from.
    const lastChar = origin[at + needle.length - 1];
    let k = at + needle.length;
    while (origin[k] === lastChar) k++;
    const end = origin[k];
    const last = spans[spans.length - 1];
    // Two lower-cased matches inside one character of the text are one match of it.
    if (!last || last.start !== start) spans.push({ start, end });
  }
  return spans;
}

/** Next and previous match with wrap-around; 0 without matches. */
export function nextIndex(current: number, count: number): number {
  return count === 0 ? 0 : (current + 1) % count;
}
export function previousIndex(current: number, count: number): number {
  return count === 0 ? 0 : (current - 1 + count) % count;
}

interface Wrapped {
  node: Text;
  original: string;
  added: Node[];
}

/** Whether text under `parent` is searched; decided once per parent element. */
function searchable(parent: Element, cache: Map<Element, boolean>): boolean {
  let ok = cache.get(parent);
  if (ok === undefined) {
    // Text drawn by a diagram's SVG cannot hold page elements: a mark there would hide it.
    const svgText = parent.namespaceURI === SVG_NS && parent.closest("foreignObject") === null;
    ok = !svgText && parent.closest(EXCLUDED) === null;
    cache.set(parent, ok);
  }
  return ok;
}

/**
 * One search over a container: walks its text in slices (`step`), wrapping as it goes, and
 * `clear` undoes every change it made.
 */
export class PageSearch {
  readonly marks: HTMLElement[] = [];
  private readonly wrapped: Wrapped[] = [];
  private readonly ours = new WeakSet<Node>();
  private readonly parents = new Map<Element, boolean>();
  private readonly walker: TreeWalker;
  private finished = false;

  constructor(
    private readonly container: Element,
    private readonly query: string,
    private readonly caseSensitive: boolean,
  ) {
    this.walker = container.ownerDocument.createTreeWalker(container, NodeFilter.SHOW_TEXT);
  }

  get done(): boolean {
    return this.finished;
  }

  /** Searches on until `deadline` (a performance.now() time); answers whether it is finished. */
  step(deadline: number): boolean {
    let n = 0;
    while (!this.finished) {
      const node = this.walker.nextNode() as Text | null;
      if (!node) {
        this.finished = true;
        break;
      }
      if (this.ours.has(node)) continue;
      const parent = node.parentElement;
      if (parent && !searchable(parent, this.parents)) continue;
      const spans = findInText(node.data, this.query, this.caseSensitive);
      if (spans.length > 0) this.wrap(node, spans);
      if ((++n & 63) === 0 && performance.now() >= deadline) break;
    }
    return this.finished;
  }

  /** Wraps the matches of one node; where two overlap the earlier mark ends where the later begins. */
  private wrap(node: Text, spans: Span[]): void {
    const doc = node.ownerDocument;
    const original = node.data;
    const parent = node.parentNode;
    if (!parent) return;
    const added: Node[] = [];
    const fragment = doc.createDocumentFragment();
    const text = (s: string) => {
      if (s === "") return;
      const t = doc.createTextNode(s);
      this.ours.add(t);
      added.push(t);
      fragment.appendChild(t);
    };
    let cursor = spans[0].start;
    spans.forEach((span, i) => {
      const end = Math.min(span.end, spans[i + 1]?.start ?? Infinity);
      text(original.slice(cursor, span.start));
      const mark = doc.createElement("mark");
      mark.className = HIGHLIGHT_CLASS;
      mark.textContent = original.slice(span.start, end);
      this.ours.add(mark.firstChild!);
      added.push(mark);
      fragment.appendChild(mark);
      this.marks.push(mark);
      cursor = end;
    });
    text(original.slice(cursor));
    parent.insertBefore(fragment, node.nextSibling);
    node.data = original.slice(0, spans[0].start);
    this.wrapped.push({ node, original, added });
  }

  /** Whether a node is one this search put into the page. */
  owns(node: Node): boolean {
    return this.ours.has(node) || (node instanceof HTMLElement && node.classList.contains(HIGHLIGHT_CLASS));
  }

  /**
   * Where the walk stands relative to `scope`: "ahead" when the walk has not reached it yet,
   * "past" when it has been searched (or the search is finished), "inside" while within it.
   */
  position(scope: Element): "ahead" | "past" | "inside" {
    if (this.finished) return "past";
    const at = this.walker.currentNode;
    if (at === this.container) return "ahead";
    if (scope.contains(at)) return "inside";
    return scope.compareDocumentPosition(at) & Node.DOCUMENT_POSITION_FOLLOWING ? "past" : "ahead";
  }

  /**
   * Takes out the marks within `scope` only (and any whose text the page has dropped meanwhile);
   * answers whether any were there.
   */
  clearWithin(scope: Element): boolean {
    const removed = new Set<Node>();
    let kept = 0;
    for (const record of this.wrapped) {
      if (record.node.isConnected && !scope.contains(record.node)) {
        this.wrapped[kept++] = record;
        continue;
      }
      for (const n of record.added) {
        n.parentNode?.removeChild(n);
        removed.add(n);
      }
      record.node.data = record.original;
    }
    if (kept === this.wrapped.length) return false;
    this.wrapped.length = kept;
    const marks = this.marks.filter((m) => !removed.has(m));
    this.marks.length = 0;
    this.marks.push(...marks);
    return true;
  }

  /** Takes over the marks of a search within part of the page, in document order. */
  absorb(part: PageSearch): void {
    if (part.wrapped.length === 0) return;
    const at = <T>(list: T[], node: (t: T) => Node, first: Node) => {
      let lo = 0;
      let hi = list.length;
      while (lo < hi) {
        const mid = (lo + hi) >> 1;
        if (first.compareDocumentPosition(node(list[mid])) & Node.DOCUMENT_POSITION_PRECEDING) lo = mid + 1;
        else hi = mid;
      }
      return lo;
    };
    this.wrapped.splice(at(this.wrapped, (r) => r.node, part.wrapped[0].node), 0, ...part.wrapped);
    this.marks.splice(at(this.marks, (m) => m, part.marks[0]), 0, ...part.marks);
    for (const r of part.wrapped) for (const n of r.added) this.ours.add(n.nodeType === Node.TEXT_NODE ? n : n.firstChild ?? n);
    part.wrapped.length = 0;
    part.marks.length = 0;
  }

  /** Puts the page back as it was; also removes what is left of ours after others changed it. */
  clear(): void {
    this.clearUntil(Infinity);
  }

  /**
   * Clears from the last mark backwards until `deadline` (a performance.now() time); answers
   * whether everything is back. Tens of thousands of marks take longer than one task should.
   */
  clearUntil(deadline: number): boolean {
    this.finished = true;
    let n = 0;
    while (this.wrapped.length > 0) {
      const { node, original, added } = this.wrapped.pop()!;
      for (const a of added) a.parentNode?.removeChild(a);
      node.data = original;
      if ((++n & 255) === 0 && performance.now() >= deadline) break;
    }
    this.marks.length = 0;
    return this.wrapped.length === 0;
  }
}

/**
 * Puts the style element of the marks at the end of the head, once per page. It stays there when
 * the marks go: its rules match nothing then, and taking a style sheet out (or changing it) makes
 * the web view work out the style of every element again, seconds on a huge document, where
 * adding one only looks at what its rules can match.
 */
export function installHighlightStyle(doc: Document = document): void {
  if (doc.getElementById(STYLE_ID)) return;
  const style = doc.createElement("style");
  style.id = STYLE_ID;
  style.textContent = HIGHLIGHT_CSS;
  doc.head.appendChild(style);
}
