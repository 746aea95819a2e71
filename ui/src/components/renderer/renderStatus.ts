// Whether the shown documents are completely in the page. A huge document is drawn in slices
// after its first screenful; jumps, find and export need all of it, so they can wait for it
// (or ask for the rest at once), and export can wait for every block to be highlighted,
// typeset and drawn as well.
import { afterNextTask as nextTask } from "@/lib/nextTask";
import { forceAllWork, holdBackgroundWork, isWorkIdle, runAllWorkNow, whenWorkIdle } from "@/components/blocks/workQueue";

interface PendingView {
  /** Draws the rest of the document now. */
  finish(): void;
}

const pendingViews = new Set<PendingView>();
const renderedListeners = new Set<() => void>();
let releaseHold: (() => void) | null = null;

export function markViewPending(view: PendingView): void {
  pendingViews.add(view);
  // While a document is being drawn, only block work near the viewport competes with it.
  releaseHold ??= holdBackgroundWork();
}

export function markViewRendered(view: PendingView): void {
  if (!pendingViews.delete(view)) return;
  if (pendingViews.size > 0) return;
  releaseHold?.();
  releaseHold = null;
  for (const listener of [...renderedListeners]) listener();
}

export function isDocumentRendered(): boolean {
  return pendingViews.size === 0;
}

/**
 * Resolves true once every shown document is completely in the page. With `finishNow` the rest is
 * drawn at once instead of slice by slice (one long task, for a jump the user asked for).
 */
export function whenDocumentRendered(finishNow = false): Promise<boolean> {
  if (pendingViews.size === 0) return Promise.resolve(true);
  if (finishNow) {
    for (const view of [...pendingViews]) view.finish();
    if (pendingViews.size === 0) return Promise.resolve(true);
  }
  return new Promise((resolve) => {
    const listener = () => {
      renderedListeners.delete(listener);
      resolve(true);
    };
    renderedListeners.add(listener);
  });
}


/**
 * Resolves once the documents are drawn and no block work is left that could run now, without
 * hurrying anything (formulas and diagrams far from the viewport wait until they come near).
 */
export async function whenBlocksIdle(): Promise<void> {
  await whenDocumentRendered(false);
  for (;;) {
    await nextTask();
    await whenWorkIdle();
    await nextTask();
    if (isWorkIdle() && pendingViews.size === 0) return;
  }
}

/**
 * Resolves once the document is completely in the page and every block in it is highlighted,
 * typeset or drawn (or has failed). Queued work is done at once rather than in slices.
 * Export and print call this before they copy or print the page.
 */
export async function whenDocumentSettled(): Promise<void> {
  await whenDocumentRendered(true);
  // Formulas and diagrams far from the viewport are done only on demand: demand them all.
  const release = forceAllWork();
  try {
    // Blocks queue their work from effects that run after they are drawn; give them a turn.
    for (;;) {
      await nextTask();
      runAllWorkNow();
      await whenWorkIdle();
      await nextTask();
      if (isWorkIdle() && pendingViews.size === 0) return;
    }
  } finally {
    release();
  }
}

// ---- Changes to the shown article -------------------------------------------------------------
// Find wraps its matches in elements inside the rendered article; the view layer must never meet
// those when it changes the article, and find must search again once the change is in. So every
// change the renderer (or a block) makes to the article's DOM is announced: `before` runs
// synchronously before the change is made, `after` once it is in the page.

export interface DocumentMutationListener {
  /** `scope`: the element within which the change happens, or null for the whole article. */
  before?(scope: Element | null): void;
  after?(scope: Element | null): void;
}

const mutationListeners = new Set<DocumentMutationListener>();

/** Subscribes to changes of the shown article; returns the unsubscribe function. */
export function onDocumentMutation(listener: DocumentMutationListener): () => void {
  mutationListeners.add(listener);
  return () => {
    mutationListeners.delete(listener);
  };
}

/**
 * Called by the renderer and the blocks right before they change the article's DOM. A block
 * names the element its change stays within, so that only that part needs looking at again.
 */
export function beginDocumentMutation(scope: Element | null = null): void {
  for (const listener of [...mutationListeners]) listener.before?.(scope);
}

/** Called by the renderer and the blocks once their change is in the article's DOM (same scope). */
export function endDocumentMutation(scope: Element | null = null): void {
  for (const listener of [...mutationListeners]) listener.after?.(scope);
}
