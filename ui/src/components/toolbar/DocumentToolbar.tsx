import { useEffect, useRef, useState, type ReactNode, type RefObject } from "react";
import {
  Check,
  ChevronDown,
  ChevronsDownUp,
  ChevronsUpDown,
  Clock,
  Code,
  Copy,
  Download,
  FileText,
  Hash,
  Image as ImageIcon,
  Link,
  Table,
} from "lucide-react";
import type { AstNode, DocumentStats } from "@/lib/types";
import { cn } from "@/lib/utils";
import { useUiStore } from "@/stores/uiStore";
import { exportToHtml, printDocument, stripMarkdownExtension } from "./exportDocument";
import { allCodeAsMarkdown, exportFileName, formatWordCount } from "./toolbarText";

export interface DocumentToolbarProps {
  stats: DocumentStats;
  content: AstNode[];
  /** The content element around the rendered article. */
  contentRef: RefObject<HTMLDivElement | null>;
  documentPath?: string;
}

const COPIED_MS = 2000;

const GLYPH = "h-3.5 w-3.5 shrink-0";
const ACTION = "flex items-center gap-1.5 rounded px-2 py-1 transition-colors hover:bg-muted";
const MENU_ITEM = "block w-full px-3 py-1.5 text-left transition-colors hover:bg-muted";

function Stat({ icon, tooltip, children }: { icon: ReactNode; tooltip: string; children: ReactNode }) {
  return (
    <span className="flex items-center gap-1.5" title={tooltip}>
      {icon}
      <span>{children}</span>
    </span>
  );
}

/** The row above the document: its statistics, then collapse-all, copy-all and the export menu. */
export function DocumentToolbar({ stats, content, contentRef, documentPath }: DocumentToolbarProps) {
  const allCodeCollapsed = useUiStore((s) => s.allCodeCollapsed);
  const toggleAllCodeCollapsed = useUiStore((s) => s.toggleAllCodeCollapsed);
  const [copied, setCopied] = useState(false);
  const [menuOpen, setMenuOpen] = useState(false);
  const exportButtonRef = useRef<HTMLButtonElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);

  // A press anywhere else closes the menu; the press itself still does what it does.
  useEffect(() => {
    if (!menuOpen) return;
    const onPress = (e: MouseEvent) => {
      const target = e.target as Node | null;
      if (target && (exportButtonRef.current?.contains(target) || menuRef.current?.contains(target))) return;
      setMenuOpen(false);
    };
    document.addEventListener("mousedown", onPress);
    return () => document.removeEventListener("mousedown", onPress);
  }, [menuOpen]);

  const copyAllCode = async () => {
    if (!content) return;
    // A refused write rejects on to the page's log of unhandled failures; no check mark then.
    await navigator.clipboard.writeText(allCodeAsMarkdown(content));
    setCopied(true);
    setTimeout(() => setCopied(false), COPIED_MS);
  };

  const print = () => {
    setMenuOpen(false);
    const title = documentPath ? stripMarkdownExtension(exportFileName(documentPath)) : undefined;
    void printDocument(title);
  };

  const exportHtml = () => {
    setMenuOpen(false);
    const element = contentRef.current;
    if (!element || !documentPath) return;
    const fileName = exportFileName(documentPath);
    void exportToHtml(stripMarkdownExtension(fileName), element, fileName);
  };

  const hasCode = stats.code_block_count > 0;

  return (
    <div className="document-stats flex shrink-0 items-center gap-4 border-b border-border bg-muted/30 px-4 py-2 text-xs text-muted-foreground">
      <Stat icon={<Clock className={GLYPH} />} tooltip="Reading time">
        {stats.reading_time_mins} min read
      </Stat>
      <Stat icon={<FileText className={GLYPH} />} tooltip="Word count">
        {formatWordCount(stats.word_count)} words
      </Stat>
      {hasCode && (
        <Stat icon={<Code className={GLYPH} />} tooltip="Code blocks">
          {stats.code_block_count}
        </Stat>
      )}
      {stats.heading_count > 0 && (
        <Stat icon={<Hash className={GLYPH} />} tooltip="Headings">
          {stats.heading_count}
        </Stat>
      )}
      {stats.image_count > 0 && (
        <Stat icon={<ImageIcon className={GLYPH} />} tooltip="Images">
          {stats.image_count}
        </Stat>
      )}
      {stats.link_count > 0 && (
        <Stat icon={<Link className={GLYPH} />} tooltip="Links">
          {stats.link_count}
        </Stat>
      )}
      {stats.table_count > 0 && (
        <Stat icon={<Table className={GLYPH} />} tooltip="Tables">
          {stats.table_count}
        </Stat>
      )}

      <div className="flex-1" />

      {hasCode && (
        <button
          type="button"
          className={ACTION}
          title={allCodeCollapsed ? "Expand all code blocks" : "Collapse all code blocks"}
          onClick={toggleAllCodeCollapsed}
        >
          {allCodeCollapsed ? <ChevronsUpDown className={GLYPH} /> : <ChevronsDownUp className={GLYPH} />}
          <span>{allCodeCollapsed ? "Expand all" : "Collapse all"}</span>
        </button>
      )}
      {hasCode && content && (
        <button type="button" className={ACTION} title="Copy all code blocks" onClick={() => void copyAllCode()}>
          {copied ? (
            <Check className={cn(GLYPH, "text-[#22c55e]")} data-testid="copy-all-done" />
          ) : (
            <Copy className={GLYPH} />
          )}
          <span>Copy all code</span>
        </button>
      )}
      <div className="relative">
        <button
          ref={exportButtonRef}
          type="button"
          className={ACTION}
          title="Export document"
          aria-haspopup="menu"
          aria-expanded={menuOpen}
          onClick={() => setMenuOpen((open) => !open)}
        >
          <Download className={GLYPH} />
          <span>Export</span>
          <ChevronDown className={cn("h-3 w-3 shrink-0 transition-transform", menuOpen && "rotate-180")} />
        </button>
        {menuOpen && (
          <div
            ref={menuRef}
            role="menu"
            className="absolute top-full right-0 z-50 mt-1 min-w-[160px] rounded-md border border-border bg-popover py-1 shadow-lg"
          >
            <button type="button" role="menuitem" className={MENU_ITEM} onClick={print}>
              Export to PDF
            </button>
            <button type="button" role="menuitem" className={MENU_ITEM} onClick={exportHtml}>
              Export to HTML
            </button>
          </div>
        )}
      </div>
    </div>
  );
}
