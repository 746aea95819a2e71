import { useCallback, useEffect, useRef, useState } from "react";
import { DocumentView } from "@/components/renderer/DocumentView";
import { FindBar } from "@/components/find/FindBar";
import { Sidebar } from "@/components/sidebar/Sidebar";
import { DocumentToolbar } from "@/components/toolbar/DocumentToolbar";
import { exportToHtml, printDocument } from "@/components/toolbar/exportDocument";
import { subscribeAll } from "@/lib/events";
import type { DocumentRecord, TocEntry } from "@/lib/types";
import { useDocumentStore } from "@/stores/documentStore";
import { useNavigationStore } from "@/stores/navigationStore";
import { useUiStore } from "@/stores/uiStore";
import { ReadingProgressBar } from "./ReadingProgressBar";
import { TabBar } from "./TabBar";
import { WelcomeScreen } from "./WelcomeScreen";

export interface MarkdownViewerProps {
  onShowAbout: () => void;
  onShowShortcuts: () => void;
  onShowFAQ: () => void;
}

/** Delay before a re-activated document is scrolled back, so its content has been laid out. */
export const SCROLL_RESTORE_DELAY_MS = 100;

const NO_TOC: TocEntry[] = [];

/** "Notes.MD" → "Notes": one trailing Markdown extension, any letter case. */
export function exportTitle(filename: string): string {
  return filename.replace(/\.(md|markdown|mdx)$/i, "");
}

function activeRecord(): DocumentRecord | undefined {
  const { documents, activeDocumentPath } = useDocumentStore.getState();
  return activeDocumentPath === null ? undefined : documents.get(activeDocumentPath);
}

export function MarkdownViewer({ onShowAbout, onShowShortcuts, onShowFAQ }: MarkdownViewerProps) {
  const documents = useDocumentStore((s) => s.documents);
  const activeDocumentPath = useDocumentStore((s) => s.activeDocumentPath);
  const setScrollPosition = useDocumentStore((s) => s.setScrollPosition);
  const zoomLevel = useUiStore((s) => s.zoomLevel);

  const [findOpen, setFindOpen] = useState(false);
  // Kept up to date by the reading navigation; the sidebar highlights it.
  const [currentHeadingId] = useState<string | null>(null);
  const scrollContainerRef = useRef<HTMLDivElement>(null);
  const contentRef = useRef<HTMLDivElement>(null);

  const active = activeDocumentPath === null ? undefined : documents.get(activeDocumentPath);
  // The offset the record held when the switch was drawn, before the progress bar's first
  // report for the new document overwrites it with the container's current offset.
  const restoreTarget = active?.scrollPosition ?? 0;

  useEffect(() => {
    const container = scrollContainerRef.current;
    if (restoreTarget === 0 || !container) return;
    // Not cancelled on a later switch: the later document's own restore follows it.
    setTimeout(() => container.scrollTo({ top: restoreTarget, left: 0, behavior: "instant" }), SCROLL_RESTORE_DELAY_MS);
    // Only a change of the active document restores; scroll reports must not.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [activeDocumentPath]);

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

  const onScrollChange = useCallback(
    (offset: number) => {
      if (activeDocumentPath !== null) setScrollPosition(activeDocumentPath, offset);
    },
    [activeDocumentPath, setScrollPosition],
  );

  const recordPosition = useCallback(() => {
    const path = useDocumentStore.getState().activeDocumentPath;
    const container = scrollContainerRef.current;
    if (path === null || !container) return;
    useNavigationStore.getState().pushCurrentPosition({ type: "scroll", documentPath: path, scrollTop: container.scrollTop });
  }, []);

  useEffect(() => {
    window.addEventListener("vorn:before-navigate", recordPosition);
    return () => window.removeEventListener("vorn:before-navigate", recordPosition);
  }, [recordPosition]);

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
        if (activeRecord()?.content) printDocument();
      },
    });
    return () => {
      endFileEvents();
      endExportEvents();
    };
  }, []);

  let main: React.ReactNode = null;
  if (documents.size === 0) {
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
          <div ref={contentRef} className="mx-auto w-full max-w-[56rem] p-8" style={{ fontSize: `${zoomLevel}rem` }}>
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
          toc={active?.content?.toc ?? NO_TOC}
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
