import { memo, useEffect, useLayoutEffect, useRef, useState } from "react";
import { flushSync } from "react-dom";
import type { MarkdownDocument } from "@/lib/types";
import { CodeBlockView } from "@/components/blocks/CodeBlockView";
import { MermaidView } from "@/components/blocks/MermaidView";
import { useUiStore } from "@/stores/uiStore";
import { DocumentDrawer, type LiveBlock } from "./documentDrawer";
import { prepareCodeBlockMarkup } from "./codeBlockMarkup";
import { jumpToFootnote, jumpToFragment } from "./navigation";
import { markViewPending, markViewRendered } from "./renderStatus";
import { benchMark, watchDocumentForBenchmark } from "./benchMarks";
import "./markdown-content.css";

// Drawn here, outside the view layer's own work, where drawing them is allowed.
if (typeof document !== "undefined") prepareCodeBlockMarkup();

export interface DocumentViewProps {
  document: MarkdownDocument;
  /**
   * Which document this is (its path). A new document under the same key is a reload: it is
   * updated in place, run by run, over the old content, so the page never gets shorter on the
   * way and the reading position holds, and blocks that keep their place keep their state.
   * Under another key it is drawn afresh.
   */
  documentKey?: string | null;
}

/** A code or diagram block brought to life: its view draws into the block's own element. */
const HostedBlock = memo(function HostedBlock({ block }: { block: LiveBlock }) {
  useLayoutEffect(() => {
    // The view has drawn the same content beside the plain markup; the markup goes.
    for (const n of block.staticNodes) n.remove();
    block.staticNodes = [];
  }, [block]);
  const node = block.node;
  if (node.type === "CodeBlock") return <CodeBlockView host={block.host} language={node.data.language} code={node.data.code} />;
  if (node.type === "Mermaid") return <MermaidView host={block.host} code={node.data.code} />;
  return null;
});

/**
 * The drawer of one article with its listeners; returns what ends them. Made here, outside the
 * view's render, so that nothing it keeps for the life of the view (the click listener, the
 * drawer's callbacks) closes over a render's variables: those hold the document that render
 * showed, which would then stay in memory after every reload until the view goes.
 */
function mountDrawer(
  article: HTMLElement,
  setBlocks: (blocks: readonly LiveBlock[]) => void,
  inLifecycle: { current: boolean },
  drawerRef: { current: DocumentDrawer | null },
): () => void {
  const view = { finish: () => drawer.finish() };
  let isPending = false;
  const drawer = new DocumentDrawer(article, {
    setBlocks: (next) => {
      if (inLifecycle.current) setBlocks(next);
      else flushSync(() => setBlocks(next));
    },
    pending: (p) => {
      if (p === isPending) return;
      isPending = p;
      if (p) markViewPending(view);
      else markViewRendered(view);
    },
    shown: () => benchMark("vorn:document-shown"),
  });
  drawerRef.current = drawer;
  // In-document links, footnote references and task checkboxes act through one listener.
  const onClick = (event: MouseEvent) => {
    for (let el = event.target as Element | null; el && el !== article; el = el.parentElement) {
      const mark = drawer.marks.get(el);
      if (!mark) continue;
      event.preventDefault();
      if (mark.kind === "fragment") void jumpToFragment((el.getAttribute("href") ?? "#").slice(1));
      else if (mark.kind === "footnote") void jumpToFootnote(mark.label);
      return;
    }
  };
  article.addEventListener("click", onClick);
  return () => {
    article.removeEventListener("click", onClick);
    drawer.dispose();
    drawerRef.current = null;
  };
}

/** The rendered document: one article holding the top-level nodes, drawn progressively. */
export function DocumentView({ document: doc, documentKey }: DocumentViewProps) {
  const articleRef = useRef<HTMLElement>(null);
  const [blocks, setBlocks] = useState<readonly LiveBlock[]>([]);
  const drawerRef = useRef<DocumentDrawer | null>(null);
  const inLifecycle = useRef(false);
  const allCodeCollapsed = useUiStore((s) => s.allCodeCollapsed);
  const collapsedRef = useRef(allCodeCollapsed);
  collapsedRef.current = allCodeCollapsed;

  useLayoutEffect(() => mountDrawer(articleRef.current!, setBlocks, inLifecycle, drawerRef), []);

  useLayoutEffect(() => {
    inLifecycle.current = true;
    try {
      drawerRef.current!.show(doc.content, documentKey, collapsedRef.current);
    } finally {
      inLifecycle.current = false;
    }
  }, [doc.content, documentKey]);

  useEffect(() => {
    drawerRef.current?.setCollapsed(allCodeCollapsed);
  }, [allCodeCollapsed]);

  // Marks for the benchmark: completely drawn, and every block finished.
  useEffect(() => watchDocumentForBenchmark(), [doc.content]);

  return (
    <>
      <article className="markdown-content" ref={articleRef} />
      {blocks.map((b) => (
        <HostedBlock key={b.id} block={b} />
      ))}
    </>
  );
}
