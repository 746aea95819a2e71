import { useCallback, useEffect, useReducer, useRef, useState } from "react";
import { DocumentView } from "@/components/renderer/DocumentView";
import { FindBar } from "@/components/find/FindBar";
import { Sidebar } from "@/components/sidebar/Sidebar";
import { DocumentToolbar } from "@/components/toolbar/DocumentToolbar";
import { exportToHtml, printDocument } from "@/components/toolbar/exportDocument";
import { subscribeAll } from "@/lib/events";
import type { DocumentRecord, TocEntry } from "@/lib/types";
import { useShallow } from "zustand/react/shallow";
import { useDocumentStore } from "@/stores/documentStore";
import { useUiStore } from "@/stores/uiStore";
import { ReadingProgressBar } from "./ReadingProgressBar";
import { TabBar } from "./TabBar";
import { useReadingNavigation } from "./useReadingNavigation";
import { WelcomeScreen } from "./WelcomeScreen";
import { useScrollMemory } from "./useScrollMemory";
import { onDocumentLinkClick } from "./documentLinks";

export interface MarkdownViewerProps {
  onShowAbout: () => void;
  onShowShortcuts: () => void;
  onShowFAQ: () => void;
}

const NO_TOC: TocEntry[] = [];

/** "Notes.MD" → "Notes": one trailing Markdown extension, any letter case. */
export function exportTitle(filename: string): string {
  return filename.replace(/\.(md|markdown|mdx)$/i, "");
}

/**
 * Renders the viewer once more after any open document's content was replaced or closed. A view
 * keeps the props and state of its render before the last one until it renders again, so the
 * replaced document (a few hundred megabytes of a large file's tree) would otherwise stay in
 * memory after a reload for as long as nothing else changes on screen.
 */
function useRenderAgainAfterReplace(): void {
  const [, renderAgain] = useReducer((n: number) => n + 1, 0);
  // The contents only: a scroll offset stored in a record is no reason to render.
  const contents = useDocumentStore(useShallow((s) => [...s.documents.values()].map((r) => r.content)));
  const shown = useRef(contents);
  useEffect(() => {
    const before = shown.current;
    if (before.length === contents.length && before.every((c, i) => c === contents[i])) return;
    shown.current = contents;
    renderAgain();
  });
}

function activeRecord(): DocumentRecord | undefined {
  const { documents, activeDocumentPath } = useDocumentStore.getState();
  return activeDocumentPath === null ? undefined : documents.get(activeDocumentPath);
}

/** What the viewer draws of the active record: not its scroll offset, which changes with every scroll. */
function shownOf(s: ReturnType<typeof useDocumentStore.getState>) {
  const r = s.activeDocumentPath === null ? undefined : s.documents.get(s.activeDocumentPath);
  return {
    hasDocuments: s.documents.size > 0,
    content: r?.content ?? null,
    isLoading: r?.isLoading ?? false,
    error: r?.error ?? null,
    found: r !== undefined,
  };
}

export function MarkdownViewer({ onShowAbout, onShowShortcuts, onShowFAQ }: MarkdownViewerProps) {
  // Scrolling stores the offset in the record; the viewer (and the table of contents in it) is
  // drawn again only when what it shows changes.
  const shown = useDocumentStore(useShallow(shownOf));
  const activeDocumentPath = useDocumentStore((s) => s.activeDocumentPath);
  const zoomLevel = useUiStore((s) => s.zoomLevel);
  useRenderAgainAfterReplace();

  const [findOpen, setFindOpen] = useState(false);
  const scrollContainerRef = useRef<HTMLDivElement>(null);
  const contentRef = useRef<HTMLDivElement>(null);

  const active = shown.found ? shown : undefined;
  const { onScrollChange, cancelRestore } = useScrollMemory(activeDocumentPath, scrollContainerRef);
  const toc = active?.content?.toc ?? NO_TOC;
  const openFind = useCallback(() => setFindOpen(true), []);
  const { currentHeadingId, recordPosition } = useReadingNavigation({
    toc,
    containerRef: scrollContainerRef,
    hasContent: !!active?.content,
    openFind,
    // A jump is about to scroll: a restore still waiting for the content must not undo it.
    beforeJump: cancelRestore,
  });

  // The keyboard scrolls the document from its first frame and after every switch of tabs: the
  // scroll container takes the focus, unless the reader is typing somewhere (the find field) or
  // a dialog is open. The page's own keys listen on the whole document and are not affected.
  const hasContent = !!active?.content;
  useEffect(() => {
    const container = scrollContainerRef.current;
    if (!container) return;
    const focused = document.activeElement;
    if (focused && focused !== document.body && focused.closest("input, textarea, select, [contenteditable], [role=dialog]")) return;
    container.focus({ preventScroll: true });
  }, [activeDocumentPath, hasContent]);

  // Registered once; the handlers read the state current when an event arrives.
  useEffect(() => {
    const endFileEvents = subscribeAll({
      "file-changed": (path) => {
        if (typeof path === "string") void useDocumentStore.getState().reloadDocument(path);
      },
      "menu-find": () => {
        if (activeRecord()?.content) setFindOpen(true);
      },
    });
    const endExportEvents = subscribeAll({
      "menu-export-html": () => {
        const record = activeRecord();
        const element = contentRef.current;
        if (!record?.content || !element) return;
        void exportToHtml(exportTitle(record.filename), element, record.filename).catch((e) =>
          console.error("Failed to export HTML:", e),
        );
      },
      "menu-export-pdf": () => {
        const record = activeRecord();
        if (record?.content) void printDocument(exportTitle(record.filename));
      },
    });
    return () => {
      endFileEvents();
      endExportEvents();
    };
  }, []);

  let main: React.ReactNode = null;
  if (!shown.hasDocuments) {
    main = <WelcomeScreen />;
  } else if (active?.isLoading) {
    main = <div className="flex flex-1 items-center justify-center text-muted-foreground">Loading...</div>;
  } else if (active?.error) {
    main = <div className="flex flex-1 items-center justify-center text-destructive">{active.error}</div>;
  } else if (active?.content) {
    main = (
      <>
        <DocumentToolbar
          stats={active.content.stats}
          content={active.content.content}
          contentRef={contentRef}
          documentPath={activeDocumentPath ?? undefined}
        />
        <FindBar isOpen={findOpen} onClose={() => setFindOpen(false)} containerRef={scrollContainerRef} />
        <ReadingProgressBar containerRef={scrollContainerRef} onScrollChange={onScrollChange} />
        <div
          ref={scrollContainerRef}
          data-testid="scroll-container"
          tabIndex={-1}
          className="min-h-0 flex-1 overflow-auto outline-none"
        >
          <div
            ref={contentRef}
            className="mx-auto w-full max-w-[56rem] p-8"
            style={{ fontSize: `${zoomLevel}rem` }}
            onClick={(e) => onDocumentLinkClick(e, activeDocumentPath)}
          >
            <DocumentView document={active.content} documentKey={activeDocumentPath} />
          </div>
        </div>
      </>
    );
  }

  return (
    <div className="flex h-full flex-col bg-background">
      <TabBar />
      <div className="flex min-h-0 flex-1 overflow-hidden">
        <Sidebar
          toc={toc}
          contentRef={scrollContainerRef}
          currentHeadingId={currentHeadingId}
          onShowAbout={onShowAbout}
          onShowShortcuts={onShowShortcuts}
          onShowFAQ={onShowFAQ}
          onBeforeNavigate={recordPosition}
        />
        <main className="flex min-w-0 flex-1 flex-col overflow-hidden">{main}</main>
      </div>
    </div>
  );
}
