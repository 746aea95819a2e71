import { useEffect, useState, type DragEvent } from "react";
import { AboutDialog } from "@/components/dialogs/AboutDialog";
import { FaqDialog } from "@/components/dialogs/FaqDialog";
import { RecentFilesDialog } from "@/components/dialogs/RecentFilesDialog";
import { ShortcutsDialog } from "@/components/dialogs/ShortcutsDialog";
import { UpdateBanner } from "@/components/update/UpdateBanner";
import { MarkdownViewer } from "@/components/viewer/MarkdownViewer";
import { commandBindings } from "@/lib/bindings";
import { subscribeAll } from "@/lib/events";
import { baseName } from "@/lib/utils";
import { useDocumentStore } from "@/stores/documentStore";
import { useUiStore } from "@/stores/uiStore";

export const SPLASH_KEY = "vorn-splash-shown";

/** Dropped names that open: exact letter case, so README.MD and .mdx are left alone. */
export function isMarkdownName(name: string): boolean {
  return name.endsWith(".md") || name.endsWith(".markdown");
}

/**
 * Full paths of the dropped Markdown files, in drop order. The DOM files carry them when the
 * web view fills `path`; otherwise the shell kept them from its native drag signals.
 */
export function droppedMarkdownPaths(files: ArrayLike<File> | undefined): string[] {
  const list = Array.from(files ?? []) as Array<File & { path?: unknown }>;
  let fromShell: string[] = [];
  try {
    fromShell = window.__VORN__?.takeDroppedPaths() ?? [];
  } catch (e) {
    console.error("Failed to take dropped paths:", e);
  }
  if (list.some((f) => typeof f.path === "string" && f.path !== "")) {
    return list
      .filter((f) => typeof f.path === "string" && f.path !== "" && isMarkdownName(f.name))
      .map((f) => f.path as string);
  }
  return fromShell.filter((p) => typeof p === "string" && p !== "" && isMarkdownName(baseName(p)));
}

function readSplashShown(): boolean {
  try {
    return !!window.localStorage.getItem(SPLASH_KEY);
  } catch {
    return false;
  }
}

export default function App() {
  const [aboutOpen, setAboutOpen] = useState(false);
  const [aboutSplash, setAboutSplash] = useState(false);
  const [shortcutsOpen, setShortcutsOpen] = useState(false);
  const [faqOpen, setFaqOpen] = useState(false);
  const [recentOpen, setRecentOpen] = useState(false);
  const [dragOver, setDragOver] = useState(false);
  const recentFilePaths = useDocumentStore((s) => s.recentFilePaths);
  const openDocument = useDocumentStore((s) => s.openDocument);

  const showAbout = () => {
    setAboutSplash(false);
    setAboutOpen(true);
  };

  useEffect(() => {
    // First-run splash; marked once it is on screen (below), so it shows in one run only.
    if (!readSplashShown()) {
      setAboutSplash(true);
      setAboutOpen(true);
    }

    // Restore first, then the files the shell handed over; those open side by side. A failure
    // of getPendingFiles is left to the page-wide rejection log.
    const docs = useDocumentStore.getState();
    void docs.restoreSession().then(async () => {
      const pending = await commandBindings.getPendingFiles();
      for (const path of pending) void useDocumentStore.getState().openDocument(path);
    });

    const endOpenFile = subscribeAll({
      "open-file": (path) => {
        if (typeof path === "string") void useDocumentStore.getState().openDocument(path);
      },
    });

    const onKeyDown = (e: KeyboardEvent) => {
      if (!(e.metaKey || e.ctrlKey)) return;
      const action = globalShortcut(e);
      if (!action) return;
      e.preventDefault();
      action();
    };
    const globalShortcut = (e: KeyboardEvent): (() => void) | null => {
      const key = e.key;
      const doc = useDocumentStore.getState();
      if (e.shiftKey) {
        // With Shift the produced character varies by key; recognise the key itself.
        if (key === "o" || key === "O" || e.code === "KeyO") return () => setRecentOpen(true);
        if (key === "]" || key === "}" || e.code === "BracketRight") return () => doc.switchToNextTab();
        if (key === "[" || key === "{" || e.code === "BracketLeft") return () => doc.switchToPrevTab();
        if (key === "/" || key === "?" || e.code === "Slash") return () => setFaqOpen(true);
        return null;
      }
      if (key === "t") return () => useUiStore.getState().cycleTheme();
      if (key.length === 1 && key >= "1" && key <= "9") return () => doc.switchToTabByIndex(Number(key) - 1);
      if (key === "/") return () => setShortcutsOpen(true);
      if (key === "i") return () => showAbout();
      return null;
    };
    document.addEventListener("keydown", onKeyDown);

    const endMenu = subscribeAll({
      "menu-open-file": () => {
        void commandBindings.openFile().then((result) => {
          if (result.status === "ok" && result.data !== null && result.data !== undefined) {
            void useDocumentStore.getState().openDocument(result.data);
          }
        });
      },
      "menu-open-recent": () => setRecentOpen(true),
      "menu-close-tab": () => useDocumentStore.getState().closeActiveTab(),
      "menu-toggle-sidebar": () => useUiStore.getState().toggleSidebar(),
      "menu-zoom-in": () => useUiStore.getState().zoomIn(),
      "menu-zoom-out": () => useUiStore.getState().zoomOut(),
      "menu-reset-zoom": () => useUiStore.getState().resetZoom(),
      "menu-cycle-theme": () => useUiStore.getState().cycleTheme(),
      "menu-about": () => showAbout(),
      "menu-shortcuts": () => setShortcutsOpen(true),
      "menu-faq": () => setFaqOpen(true),
    });

    return () => {
      endOpenFile();
      document.removeEventListener("keydown", onKeyDown);
      endMenu();
    };
  }, []);

  // The splash counts as shown once it is drawn, even if this run ends with it still open.
  const splashShown = aboutOpen && aboutSplash;
  useEffect(() => {
    if (!splashShown || readSplashShown()) return;
    try {
      window.localStorage.setItem(SPLASH_KEY, "true");
    } catch (e) {
      console.error("Failed to store the splash flag:", e);
    }
  }, [splashShown]);

  const onDragOver = (e: DragEvent) => {
    e.preventDefault();
    e.stopPropagation();
    setDragOver(true);
  };
  const onDragLeave = (e: DragEvent) => {
    e.preventDefault();
    e.stopPropagation();
    setDragOver(false);
  };
  const onDrop = (e: DragEvent) => {
    e.preventDefault();
    e.stopPropagation();
    setDragOver(false);
    const paths = droppedMarkdownPaths(e.dataTransfer?.files);
    void (async () => {
      // One after another: each waits until the previous one has loaded or failed.
      for (const path of paths) await useDocumentStore.getState().openDocument(path);
    })();
  };

  return (
    <div
      className="flex h-screen flex-col overflow-hidden"
      onDragEnter={onDragOver}
      onDragOver={onDragOver}
      onDragLeave={onDragLeave}
      onDrop={onDrop}
    >
      <UpdateBanner />
      <div className="flex-1 overflow-hidden">
        <MarkdownViewer onShowAbout={showAbout} onShowShortcuts={() => setShortcutsOpen(true)} onShowFAQ={() => setFaqOpen(true)} />
      </div>
      <AboutDialog
        isOpen={aboutOpen}
        isSplash={aboutSplash}
        onClose={() => {
          setAboutOpen(false);
          setAboutSplash(false);
        }}
      />
      <ShortcutsDialog isOpen={shortcutsOpen} onClose={() => setShortcutsOpen(false)} />
      <FaqDialog isOpen={faqOpen} onClose={() => setFaqOpen(false)} />
      <RecentFilesDialog
        isOpen={recentOpen}
        onClose={() => setRecentOpen(false)}
        recentFiles={recentFilePaths}
        onOpenFile={openDocument}
      />
      {dragOver && (
        <div className="pointer-events-none fixed inset-0 z-50 flex items-center justify-center border-4 border-dashed border-primary/50 bg-primary/10 backdrop-blur-xs">
          <div className="text-center">
            <div className="mb-2 text-4xl">📄</div>
            <p className="text-lg font-medium">Drop markdown file to open</p>
          </div>
        </div>
      )}
    </div>
  );
}
