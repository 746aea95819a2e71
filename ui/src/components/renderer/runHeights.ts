// Heights of runs of blocks that the web view has not laid out: an estimate from the nodes
// (their text, lines of code, rows), scaled by what the runs laid out so far measured. A run
// off screen is skipped by the layout engine at this height; it is laid out, and its true
// height known, as it comes near the viewport.
import type { AstNode } from "@/lib/types";

export interface Metrics {
  /** Font size of the text, px (follows the zoom). */
  em: number;
  /** Characters per line of running text. */
  charsPerLine: number;
}

// Caps the walk through a node: beyond this the estimate is long enough anyway.
const MAX_WALK = 5000;

function textLength(node: AstNode): number {
  let n = 0;
  let walked = 0;
  const stack: AstNode[] = [node];
  while (stack.length > 0 && walked++ < MAX_WALK) {
    const x = stack.pop() as AstNode & { data?: { value?: unknown; children?: unknown; code?: unknown } };
    const data = x?.data;
    if (!data) {
      n += 1;
      continue;
    }
    if (typeof data.value === "string") n += data.value.length;
    if (Array.isArray(data.children)) for (const c of data.children) stack.push(c as AstNode);
  }
  return n;
}

function lines(chars: number, m: Metrics): number {
  return Math.max(1, Math.ceil(chars / m.charsPerLine));
}

const HEADING = [0, 93, 77, 56, 52, 40, 36];

/** The estimated height of one top-level node with its share of the margins between blocks, px. */
export function estimateNode(node: AstNode, m: Metrics): number {
  const line = m.em * 1.625;
  switch (node?.type) {
    case "Paragraph":
    case "Html":
      return lines(textLength(node), m) * line + 16;
    case "Heading":
      return HEADING[Math.min(6, Math.max(1, node.data.level))] + (lines(textLength(node), m) - 1) * line;
    case "CodeBlock":
      return node.data.code.trim().split("\n").length * m.em * 0.875 * 1.625 + 64;
    case "Math":
      return node.data.display_mode ? 72 : line + 16;
    case "Mermaid":
      return 280;
    case "ThematicBreak":
      return 65;
    case "Table":
      return node.data.children.length * (line + 17) + 16;
    case "List": {
      let h = 16;
      for (const item of node.data.children) h += lines(textLength(item), m) * line + 4;
      return h;
    }
    case "BlockQuote":
    case "FootnoteDefinition": {
      let h = 16;
      for (const c of node.data.children) h += estimateNode(c, { ...m, charsPerLine: m.charsPerLine * 0.95 });
      return h;
    }
    default:
      return line;
  }
}

export function estimateRun(nodes: readonly AstNode[], from: number, to: number, m: Metrics): number {
  let h = 0;
  for (let i = from; i < to; i++) h += estimateNode(nodes[i], m);
  return h;
}
