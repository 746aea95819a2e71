// Texts the document toolbar shows or copies.
import type { AstNode } from "@/lib/types";

/** 999 → "999"; 1,000 and more in thousands with one decimal: 1,250 → "1.3k". */
export function formatWordCount(count: number): string {
  // toFixed rounds the double quotient to the nearest tenth, ties to the larger.
  return count >= 1000 ? `${(count / 1000).toFixed(1)}k` : String(count);
}

function fence(language: string | null, code: string): string {
  return "```" + (language ?? "") + "\n" + code.trim() + "\n```";
}

/**
 * Every code block and diagram of the document as Markdown fences, in document order (blocks
 * inside lists, quotes and footnotes included), one empty line between them.
 */
export function allCodeAsMarkdown(content: readonly AstNode[]): string {
  const fences: string[] = [];
  // An explicit stack: a deeply nested document must not exhaust the call stack.
  const stack: AstNode[] = [...content].reverse();
  while (stack.length > 0) {
    const node = stack.pop()!;
    if (node.type === "CodeBlock") fences.push(fence(node.data.language, node.data.code));
    else if (node.type === "Mermaid") fences.push(fence("mermaid", node.data.code));
    const data = (node as { data?: unknown }).data;
    const children = data && typeof data === "object" ? (data as { children?: unknown }).children : undefined;
    if (Array.isArray(children)) for (let i = children.length - 1; i >= 0; i--) stack.push(children[i] as AstNode);
  }
  return fences.join("\n\n");
}

/** The part of a path after its last "/" (the whole path without one); "document.md" when that is empty. */
export function exportFileName(path: string): string {
  const name = path.slice(path.lastIndexOf("/") + 1);
  return name === "" ? "document.md" : name;
}
