import { useEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { Check, ChevronDown, ChevronRight, Copy } from "lucide-react";
import { useDarkMode } from "@/hooks/useDarkMode";
import { useDocumentMutation } from "@/components/renderer/useDocumentMutation";
import { useHighlighter } from "./useHighlighter";
import { useCollapse } from "./useCollapse";
import "./blocks.css";

export interface CodeBlockViewProps {
  language: string | null;
  code: string;
  /**
   * An existing `div.code-block-container` to draw into instead of creating one (the renderer
   * inserts blocks as plain markup and brings them to life near the viewport).
   */
  host?: HTMLElement;
}

const COPIED_MS = 2000;

export interface CodeBlockFrameProps {
  language: string | null;
  /** The trimmed code. */
  text: string;
  collapsed: boolean;
  copied: boolean;
  /** The highlighted HTML, or null while there is none (or the highlighter is loading). */
  html: string | null;
  onToggle?: () => void;
  onExpand?: () => void;
  onCopy?: () => void;
}

/** What a code block shows inside its container; a pure function of its properties. */
export function CodeBlockFrame({ language, text, collapsed, copied, html, onToggle, onExpand, onCopy }: CodeBlockFrameProps) {
  const lineCount = text.split("\n").length;
  let body;
  if (collapsed) {
    body = (
      <div className="code-block-preview" onClick={onExpand}>
        <div className="code-block-preview-line">{text.split("\n", 1)[0]}...</div>
      </div>
    );
  } else if (html === null) {
    body = (
      <pre className="code-block-plain">
        <code>{text}</code>
      </pre>
    );
  } else {
    body = <div className="code-block-highlighted" dangerouslySetInnerHTML={{ __html: html }} />;
  }
  return (
    <>
      <div className="code-block-header">
        <button
          type="button"
          className="collapse-button block-toggle"
          title={collapsed ? "Expand code" : "Collapse code"}
          onClick={onToggle}
        >
          {collapsed ? <ChevronRight /> : <ChevronDown />}
        </button>
        {language ? <span className="code-block-language">{language}</span> : null}
        {collapsed ? <span className="code-block-lines">{lineCount} lines</span> : null}
      </div>
      {collapsed ? null : (
        <button type="button" className="copy-button" title="Copy code" onClick={onCopy}>
          {copied ? <Check className="copy-button-done" /> : <Copy />}
        </button>
      )}
      {body}
    </>
  );
}

export function CodeBlockView({ language, code, host }: CodeBlockViewProps) {
  const { darkMode } = useDarkMode();
  const containerRef = useRef<HTMLElement | null>(host ?? null);
  const blockScope = () => containerRef.current;
  const { highlightCode, isLoading } = useHighlighter(darkMode, blockScope);
  const [collapsed, setCollapsed] = useCollapse();
  const [html, setHtml] = useState<string | null>(null);
  const htmlRef = useRef(html);
  htmlRef.current = html;
  const mutation = useDocumentMutation(blockScope);
  const [copied, setCopied] = useState(false);
  const copyTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const text = code.trim();

  useEffect(() => {
    const controller = new AbortController();
    highlightCode(text, language ?? "text", { signal: controller.signal, element: containerRef.current }).then(
      (result) => {
        if (controller.signal.aborted || result === htmlRef.current) return;
        mutation.announce();
        setHtml(result);
      },
      () => {
        // Cancelled, or the highlighter is unavailable: the plain text stays.
      },
    );
    return () => controller.abort();
  }, [text, language, highlightCode, darkMode, mutation]);

  useEffect(
    () => () => {
      if (copyTimer.current) clearTimeout(copyTimer.current);
    },
    [],
  );

  const copy = () => {
    let write: Promise<void>;
    try {
      write = navigator.clipboard.writeText(text);
    } catch {
      return;
    }
    write.then(
      () => {
        setCopied(true);
        if (copyTimer.current) clearTimeout(copyTimer.current);
        copyTimer.current = setTimeout(() => setCopied(false), COPIED_MS);
      },
      () => {},
    );
  };

  const frame = (
    <CodeBlockFrame
      language={language}
      text={text}
      collapsed={collapsed}
      copied={copied}
      html={isLoading ? null : html}
      onToggle={() => setCollapsed(!collapsed)}
      onExpand={() => setCollapsed(false)}
      onCopy={copy}
    />
  );
  if (host) return createPortal(frame, host);
  return (
    <div className="code-block-container" ref={(el) => void (containerRef.current = el)}>
      {frame}
    </div>
  );
}
