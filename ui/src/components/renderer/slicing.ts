// How much of a document is drawn per slice. The cost of drawing a node is estimated by the
// number of nodes below it (block views count more, they bring state and effects); the budget
// per slice adapts to the measured speed of the previous slices.
import type { AstNode } from "@/lib/types";

// Anything heavier is one slice of its own anyway; counting further would only cost time.
const WEIGHT_CAP = 20000;

const BLOCK_WEIGHT: Partial<Record<string, number>> = { CodeBlock: 12, Mermaid: 12, Math: 4, Html: 3 };

const weights = new WeakMap<AstNode, number>();

export function nodeWeight(node: AstNode): number {
  const cached = weights.get(node);
  if (cached !== undefined) return cached;
  // An explicit stack: nesting may be deep, and this must not exhaust the call stack.
  let total = 0;
  const stack: AstNode[] = [node];
  while (stack.length > 0 && total < WEIGHT_CAP) {
    const n = stack.pop()!;
    total += BLOCK_WEIGHT[n?.type] ?? 1;
    const children = (n as { data?: { children?: unknown } } | null)?.data?.children;
    if (Array.isArray(children)) for (const c of children) stack.push(c as AstNode);
  }
  total = Math.min(total, WEIGHT_CAP);
  weights.set(node, total);
  return total;
}

/** The first screenful: at most this many top-level nodes and this much weight. */
export const FIRST_SLICE_NODES = 40;
export const FIRST_SLICE_WEIGHT = 800;

/**
 * Target time of one slice (drawing, committing and laying out). Between slices the web view
 * updates the page (style, painting), at a cost that grows with the page rather than with the
 * slice, so slices are made as large as responsiveness allows.
 */
export const SLICE_TARGET_MS = 50;
const MIN_SLICE_WEIGHT = 40;
const MAX_SLICE_WEIGHT = 50000;

/** The end index of the slice that starts at `from`; always at least one node further. */
export function sliceEnd(nodes: readonly AstNode[], from: number, maxWeight: number, maxNodes = Infinity): number {
  let end = from;
  let weight = 0;
  while (end < nodes.length && end - from < maxNodes) {
    const w = nodeWeight(nodes[end]);
    if (end > from && weight + w > maxWeight) break;
    weight += w;
    end++;
  }
  return end;
}

export function sliceWeight(nodes: readonly AstNode[], from: number, to: number): number {
  let w = 0;
  for (let i = from; i < to; i++) w += nodeWeight(nodes[i]);
  return w;
}

/** The weight budget for the next slice after one of `weight` took `ms`. */
export function nextBudget(current: number, weight: number, ms: number): number {
  if (ms <= 0 || weight <= 0) return Math.min(MAX_SLICE_WEIGHT, current * 2);
  const perMs = weight / ms;
  // Move halfway towards the measured rate so that one noisy slice does not swing it.
  const target = perMs * SLICE_TARGET_MS;
  const next = (current + target) / 2;
  return Math.max(MIN_SLICE_WEIGHT, Math.min(MAX_SLICE_WEIGHT, next));
}
