import { memo, useEffect, useRef, useState, type ReactNode } from "react";
import { flushSync } from "react-dom";
import type { AstNode, MarkdownDocument } from "@/lib/types";
import { longestWorkSliceMs } from "@/components/blocks/workQueue";
import { renderNode } from "./NodeRenderer";
import { FIRST_SLICE_NODES, FIRST_SLICE_WEIGHT, nextBudget, sliceEnd, sliceWeight } from "./slicing";
import { markViewPending, markViewRendered, whenBlocksIdle } from "./renderStatus";
import { startFrameMonitor } from "./frameMonitor";
import { DocumentPathContext } from "./documentPath";
import { useDocumentMutation } from "./useDocumentMutation";
import "./markdown-content.css";

export interface DocumentViewProps {
  document: MarkdownDocument;
  /**
   * Which document this is (its path). A new document under the same key is a reload: it is
   * updated in place, slice by slice, over the old content, so the page never gets shorter on
   * the way and the reading position holds. Under another key it is drawn afresh. Images and
   * links that name files beside the document resolve against this path's folder.
   */
  documentKey?: string | null;
}

interface ViewState {
  content: readonly AstNode[];
  key: string | null | undefined;
  /** How many nodes of `content` are drawn. */
  count: number;
  /** During an update in place: what positions from `count` on show until their turn comes. */
  stale: readonly AstNode[] | null;
  /** Changes with the key, so another document gets fresh views rather than the old ones' state. */
  generation: number;
}

// Top-level nodes are grouped in fixed runs so that adding a slice re-checks a few groups rather
// than every node drawn so far; the runs are by position, so a node keeps its place in the tree.
const SEGMENT = 64;
// In a long document each run also gets a box of its own. The web view lays out a block's
// children one by one after every change, so with tens of thousands of blocks directly in the
// article every slice (and every highlighted block) would cost a walk over all of them; with
// runs it walks the runs and the one run that changed. The boxes have no margins, padding or
// borders, so the blocks' margins collapse through them and nothing moves on screen. Short
// documents keep their blocks directly in the article.
const BOX_RUNS_FROM = 512;

/**
 * Lets the web view skip the runs `from`..`to` (exclusive) while they are off screen, at the height
 * they have now: the page is laid out, so reading it is cheap, and links, restored positions and
 * the reading progress see the true heights rather than an estimate. Later changes inside a run
 * (highlighting, typesetting) happen near the viewport, where the run is drawn and its remembered
 * height follows.
 */
function sealRuns(article: HTMLElement | null, from: number, to: number): number {
  if (!article) return from;
  const runs: HTMLElement[] = [];
  for (let i = from; i < Math.min(to, article.children.length); i++) {
    const run = article.children[i] as HTMLElement;
    if (!run.classList.contains("markdown-run")) break;
    runs.push(run);
  }
  // All heights first: a change of style would make the next read lay the page out again.
  const heights = runs.map((run) => run.offsetHeight);
  runs.forEach((run, i) => {
    run.style.setProperty("contain-intrinsic-size", `auto ${heights[i]}px`);
    run.style.setProperty("content-visibility", "auto");
  });
  return from + runs.length;
}

function firstState(
  content: readonly AstNode[],
  key: string | null | undefined,
  stale: readonly AstNode[] | null,
  generation: number,
): ViewState {
  const count = sliceEnd(content, 0, FIRST_SLICE_WEIGHT, FIRST_SLICE_NODES);
  return { content, key, count, stale: count >= content.length ? null : stale, generation };
}

/** The nodes on screen now, old and new. */
function shownNodes(s: ViewState): readonly AstNode[] {
  if (!s.stale || s.stale.length <= s.count) return s.content.slice(0, s.count);
  return [...s.content.slice(0, s.count), ...s.stale.slice(s.count)];
}

const TopNode = memo(function TopNode({ node }: { node: AstNode }) {
  return <>{renderNode(node)}</>;
});

interface SegmentProps {
  content: readonly AstNode[];
  stale: readonly AstNode[] | null;
  start: number;
  end: number;
  split: number;
  boxed: boolean;
}

const Segment = memo(function Segment({ content, stale, start, end, split, boxed }: SegmentProps) {
  const out: ReactNode[] = [];
  for (let i = start; i < end; i++) {
    const node = i < split ? content[i] : stale![i];
    out.push(<TopNode key={`${i}:${node?.type}`} node={node} />);
  }
  return boxed ? <div className="markdown-run">{out}</div> : <>{out}</>;
});

function mark(name: string, detail?: unknown): void {
  try {
    performance.mark(name, detail === undefined ? undefined : { detail });
  } catch {
    // Marks are diagnostics only.
  }
}

/**
 * Runs `run` in a task of its own, soon; returns the cancel function. A timer, not a message
 * channel: the web view routes port messages through another process, which can take far longer
 * than a timer's few milliseconds when that process is busy.
 */
function nextTask(run: () => void): () => void {
  const timer = setTimeout(run, 0);
  return () => clearTimeout(timer);
}

/** The rendered document: one article holding the top-level nodes, drawn progressively. */
export function DocumentView({ document, documentKey }: DocumentViewProps) {
  const content = document.content;
  const [state, setState] = useState<ViewState>(() => firstState(content, documentKey, null, 0));
  const articleRef = useRef<HTMLElement>(null);
  const budget = useRef(FIRST_SLICE_WEIGHT);
  // How many runs are sealed (see sealRuns), and for which drawing of the page.
  const sealed = useRef<{ generation: number; content: readonly AstNode[]; runs: number }>({
    generation: state.generation,
    content,
    runs: 0,
  });

  // Every change of the drawn article is announced (find takes its marks out of the way).
  const mutation = useDocumentMutation();

  let current = state;
  if (state.content !== content || state.key !== documentKey) {
    mutation.announce();
    const inPlace = state.key === documentKey;
    current = inPlace
      ? firstState(content, documentKey, shownNodes(state), state.generation)
      : firstState(content, documentKey, null, state.generation + 1);
    setState(current);
  }

  const done = current.count >= current.content.length;

  const view = useRef({
    finish: () => {
      mutation.announce();
      flushSync(() => setState((s) => ({ ...s, count: s.content.length, stale: null })));
      mutation.end();
    },
  }).current;

  // The rest of the document, one slice per task.
  useEffect(() => {
    if (done) {
      markViewRendered(view);
      return;
    }
    markViewPending(view);
    return nextTask(() => {
      const t0 = performance.now();
      let weight = 0;
      let drawn: ViewState | null = null;
      mutation.announce();
      flushSync(() =>
        setState((s) => {
          if (s.count >= s.content.length) return (drawn = s);
          const end = sliceEnd(s.content, s.count, budget.current);
          weight = sliceWeight(s.content, s.count, end);
          return (drawn = { ...s, count: end, stale: end >= s.content.length ? null : s.stale });
        }),
      );
      mutation.end();
      // Reading the height lays the slice out now, so the measured time is its whole cost.
      void articleRef.current?.offsetHeight;
      const s = drawn as ViewState | null;
      if (s) {
        const seal = sealed.current;
        if (seal.generation !== s.generation || seal.content !== s.content) {
          // Another document, or a reload in place: measure every run afresh.
          sealed.current = { generation: s.generation, content: s.content, runs: 0 };
        }
        // Runs before the one being filled are complete; at the end, all of them.
        const complete = s.count >= s.content.length ? Infinity : Math.floor(s.count / SEGMENT);
        sealed.current.runs = sealRuns(articleRef.current, sealed.current.runs, complete);
      }
      budget.current = nextBudget(budget.current, weight, performance.now() - t0);
    });
  }, [current, done, view]);

  useEffect(() => () => markViewRendered(view), [view]);

  // Marks for the benchmark: first shown, completely drawn, and every block finished.
  useEffect(() => {
    mark("vorn:document-shown");
    const monitor = startFrameMonitor();
    let live = true;
    void whenBlocksIdle().then(() => {
      const figures = monitor.stop();
      if (live) mark("vorn:document-settled", { ...figures, longestWorkSliceMs: longestWorkSliceMs() });
    });
    return () => {
      live = false;
      monitor.stop();
    };
  }, [current.content]);
  useEffect(() => {
    if (done) mark("vorn:document-rendered");
  }, [done, current.content]);

  const shownLength = Math.max(current.count, current.stale?.length ?? 0);
  const boxed = Math.max(current.content.length, shownLength) >= BOX_RUNS_FROM;
  const segments: ReactNode[] = [];
  for (let start = 0; start < shownLength; start += SEGMENT) {
    const end = Math.min(start + SEGMENT, shownLength);
    segments.push(
      <Segment
        key={`${current.generation}:${boxed ? "b" : ""}${start}`}
        content={current.content}
        stale={current.stale}
        start={start}
        end={end}
        split={Math.max(start, Math.min(end, current.count))}
        boxed={boxed}
      />,
    );
  }

  return (
    <article className="markdown-content" ref={articleRef}>
      <DocumentPathContext.Provider value={documentKey ?? null}>{segments}</DocumentPathContext.Provider>
    </article>
  );
}
