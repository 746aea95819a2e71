// The cost of drawing a node, estimated by the number of nodes below it (blocks count more, they
// bring work of their own); a drawing step's size is measured in it.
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
