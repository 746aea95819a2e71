import { useCallback, useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { ChevronDown, ChevronRight, GitBranch } from "lucide-react";
import { useDarkMode } from "@/hooks/useDarkMode";
import { renderDiagram } from "@/lib/mermaid";
import { messageOf as errorMessage } from "@/lib/errors";
import { useCollapse } from "./useCollapse";
import { useDocumentMutation } from "@/components/renderer/useDocumentMutation";
import { beginWork, enqueueAsyncWork } from "./workQueue";
import "./blocks.css";

export interface MermaidViewProps {
  code: string;
  /** An existing diagram element to draw into instead of creating one (see CodeBlockView). */
  host?: HTMLElement;
}

interface Outcome {
  svg: string | null;
  error: string | null;
}

let nextViewId = 0;

const messageOf = (error: unknown) => errorMessage(error, "Failed to render diagram");

/** The first line of the trimmed code up to its first space, or "diagram". */
export function diagramKind(code: string): string {
  const first = code.trim().split("\n", 1)[0];
  const word = first.split(" ", 1)[0];
  return word === "" ? "diagram" : word;
}

export function MermaidView({ code, host }: MermaidViewProps) {
  const { darkMode } = useDarkMode();
  const [collapsed, setCollapsed] = useCollapse();
  const [viewId] = useState(() => `v${++nextViewId}`);
  const renderId = `mermaid-${viewId}`.replace(/:/g, "-");
  const [outcome, setOutcome] = useState<Outcome>({ svg: null, error: null });
  const elementRef = useRef<HTMLElement | null>(host ?? null);
  const mutation = useDocumentMutation(() => elementRef.current?.parentElement ?? null);
  const setElement = useCallback((el: HTMLElement | null) => {
    elementRef.current = el;
  }, []);

  useEffect(() => {
    let cancelled = false;
    const source = code.trim();
    const pending = beginWork();
    const handle = enqueueAsyncWork(elementRef.current, async () => {
      pending();
      if (cancelled) return;
      try {
        const svg = await renderDiagram(renderId, source, darkMode);
        if (cancelled) return;
        mutation.announce();
        setOutcome({ svg, error: null });
      } catch (error) {
        if (cancelled) return;
        mutation.announce();
        setOutcome({ svg: null, error: messageOf(error) });
      }
    }, "diagram", { lazy: true });
    pending();
    return () => {
      cancelled = true;
      handle.cancel();
    };
  }, [code, renderId, darkMode, mutation]);

  // The outer element: created here, or the host given, whose class then follows the state.
  const className = outcome.error !== null ? "mermaid-error" : outcome.svg === null ? "mermaid-container" : "mermaid-container mermaid-ready";
  useLayoutEffect(() => {
    if (host) host.className = className;
  }, [host, className]);
  const outer = (children: ReactNode) =>
    host ? (
      createPortal(children, host)
    ) : (
      <div className={className} ref={setElement}>
        {children}
      </div>
    );

  if (outcome.error !== null) {
    return outer(
      <>
        <div className="mermaid-error-title">Mermaid diagram error</div>
        <pre className="mermaid-error-message">{outcome.error}</pre>
        <details className="mermaid-error-source">
          <summary>Show source</summary>
          <pre>{code}</pre>
        </details>
      </>,
    );
  }

  if (outcome.svg === null) {
    return outer(<div className="mermaid-placeholder" />);
  }

  return outer(
    <>
      <div className="mermaid-header">
        <button
          type="button"
          className="collapse-button block-toggle"
          title={collapsed ? "Expand diagram" : "Collapse diagram"}
          onClick={() => setCollapsed(!collapsed)}
        >
          {collapsed ? <ChevronRight /> : <ChevronDown />}
        </button>
        <GitBranch className="mermaid-glyph" />
        <span className="mermaid-kind">mermaid ({diagramKind(code)})</span>
      </div>
      {collapsed ? (
        <div className="mermaid-preview" onClick={() => setCollapsed(false)}>
          Click to expand diagram
        </div>
      ) : (
        <div className="mermaid-diagram" dangerouslySetInnerHTML={{ __html: outcome.svg }} />
      )}
    </>,
  );
}
