import { useEffect, useRef, useState } from "react";
import { Check, ChevronDown, ChevronRight, Copy } from "lucide-react";
import { useDarkMode } from "@/hooks/useDarkMode";
import { useDocumentMutation } from "@/components/renderer/useDocumentMutation";
import { useHighlighter } from "./useHighlighter";
import { useCollapse } from "./useCollapse";
import "./blocks.css";

export interface CodeBlockViewProps {
  language: string | null;
  code: string;
}

const COPIED_MS = 2000;

export function CodeBlockView({ language, code }: CodeBlockViewProps) {
  const { darkMode } = useDarkMode();
  const containerRef = useRef<HTMLDivElement>(null);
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
  const lineCount = text.split("\n").length;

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

  let body;
  if (collapsed) {
    body = (
      <div className="code-block-preview" onClick={() => setCollapsed(false)}>
        <div className="code-block-preview-line">{text.split("\n", 1)[0]}...</div>
      </div>
    );
  } else if (isLoading || html === null) {
    body = (
      <pre className="code-block-plain">
        <code>{text}</code>
      </pre>
    );
  } else {
    body = <div className="code-block-highlighted" dangerouslySetInnerHTML={{ __html: html }} />;
  }

  return (
    <div className="code-block-container" ref={containerRef}>
      <div className="code-block-header">
        <button
          type="button"
          className="collapse-button block-toggle"
          title={collapsed ? "Expand code" : "Collapse code"}
          onClick={() => setCollapsed(!collapsed)}
        >
          {collapsed ? <ChevronRight /> : <ChevronDown />}
        </button>
        {language ? <span className="code-block-language">{language}</span> : null}
        {collapsed ? <span className="code-block-lines">{lineCount} lines</span> : null}
      </div>
      {collapsed ? null : (
        <button type="button" className="copy-button" title="Copy code" onClick={copy}>
          {copied ? <Check className="copy-button-done" /> : <Copy />}
        </button>
      )}
      {body}
    </div>
  );
}
