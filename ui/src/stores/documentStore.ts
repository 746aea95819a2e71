import { create } from "zustand";
import { persist } from "zustand/middleware";
import { commandBindings } from "@/lib/bindings";
import type { DocumentRecord } from "@/lib/types";
import { baseName } from "@/lib/utils";
import { pickPersisted, persistStorage } from "./persistence";

export const MAX_RECENT_FILES = 15;
export const DOCUMENTS_KEY = "vorn-documents";

export interface PersistedSession {
  openFilePaths: string[];
  activeDocumentPath: string | null;
  recentFilePaths: string[];
}

export interface DocumentState extends PersistedSession {
  /** Open documents; insertion order is the order of the tabs. */
  documents: Map<string, DocumentRecord>;
  isRestoring: boolean;
  openDocument: (path: string) => Promise<void>;
  closeDocument: (path: string) => void;
  closeActiveTab: () => void;
  setActiveDocument: (path: string) => void;
  setScrollPosition: (path: string, position: number) => void;
  reloadDocument: (path: string) => Promise<void>;
  restoreSession: () => Promise<void>;
  switchToTabByIndex: (index: number) => void;
  switchToNextTab: () => void;
  switchToPrevTab: () => void;
}

const SESSION_SHAPE = {
  openFilePaths: "string[]",
  activeDocumentPath: "string|null",
  recentFilePaths: "string[]",
} as const;

/** The map with one record replaced, or the map itself when the path is not open. */
function withRecord(
  documents: Map<string, DocumentRecord>,
  path: string,
  change: (r: DocumentRecord) => DocumentRecord,
): Map<string, DocumentRecord> {
  const record = documents.get(path);
  if (!record) return documents;
  const next = new Map(documents);
  next.set(path, change(record));
  return next;
}

export const useDocumentStore = create<DocumentState>()(
  persist(
    (set, get) => ({
      documents: new Map(),
      openFilePaths: [],
      activeDocumentPath: null,
      recentFilePaths: [],
      isRestoring: false,

      openDocument: async (path) => {
        const { documents, openFilePaths, recentFilePaths } = get();
        set({
          recentFilePaths: [path, ...recentFilePaths.filter((p) => p !== path)].slice(0, MAX_RECENT_FILES),
        });
        if (documents.has(path)) {
          set({ activeDocumentPath: path });
          return;
        }
        const record: DocumentRecord = {
          path,
          filename: baseName(path),
          content: null,
          isLoading: true,
          error: null,
          scrollPosition: 0,
        };
        const added = new Map(documents);
        added.set(path, record);
        set({
          documents: added,
          activeDocumentPath: path,
          openFilePaths: openFilePaths.includes(path) ? openFilePaths : [...openFilePaths, path],
        });

        let failure: string;
        try {
          const result = await commandBindings.parseMarkdown(path);
          if (result.status === "ok") {
            const content = result.data;
            set({
              documents: new Map(withRecord(get().documents, path, (r) => ({ ...r, content, isLoading: false }))),
            });
            await commandBindings.startWatching(path);
            return;
          }
          failure = `Error: ${result.error}`;
        } catch (e) {
          failure = String(e);
        }
        set({
          documents: withRecord(get().documents, path, (r) => ({ ...r, isLoading: false, error: failure })),
        });
      },

      closeDocument: (path) => {
        const { documents, activeDocumentPath, openFilePaths } = get();
        commandBindings.stopWatching(path).catch((e) => console.error("Failed to stop watching file:", e));
        const remainingDocs = new Map(documents);
        remainingDocs.delete(path);
        const remaining = openFilePaths.filter((p) => p !== path);
        const active =
          activeDocumentPath === path ? (remaining.length ? remaining[remaining.length - 1] : null) : activeDocumentPath;
        set({ documents: remainingDocs, openFilePaths: remaining, activeDocumentPath: active });
      },

      closeActiveTab: () => {
        const active = get().activeDocumentPath;
        if (active !== null) get().closeDocument(active);
      },

      setActiveDocument: (path) => set({ activeDocumentPath: path }),

      setScrollPosition: (path, position) =>
        set({ documents: withRecord(get().documents, path, (r) => ({ ...r, scrollPosition: position })) }),

      reloadDocument: async (path) => {
        if (!get().documents.has(path)) return;
        try {
          const result = await commandBindings.parseMarkdown(path);
          if (result.status === "ok") {
            const content = result.data;
            set({ documents: withRecord(get().documents, path, (r) => ({ ...r, content })) });
          }
        } catch (e) {
          console.error("Failed to reload document:", e);
        }
      },

      restoreSession: async () => {
        const { openFilePaths, activeDocumentPath, isRestoring } = get();
        if (isRestoring) return;
        set({ isRestoring: true });
        for (const path of openFilePaths) {
          try {
            await get().openDocument(path);
          } catch (e) {
            console.error(`Failed to restore file: ${path}`, e);
          }
        }
        if (activeDocumentPath !== null && openFilePaths.includes(activeDocumentPath)) {
          set({ activeDocumentPath });
        }
        set({ isRestoring: false });
      },

      switchToTabByIndex: (index) => {
        const paths = get().openFilePaths;
        if (Number.isInteger(index) && index >= 0 && index < paths.length) set({ activeDocumentPath: paths[index] });
      },

      switchToNextTab: () => {
        const { openFilePaths: paths, activeDocumentPath } = get();
        if (!paths.length) return;
        const at = activeDocumentPath === null ? -1 : paths.indexOf(activeDocumentPath);
        set({ activeDocumentPath: paths[(at + 1) % paths.length] });
      },

      switchToPrevTab: () => {
        const { openFilePaths: paths, activeDocumentPath } = get();
        if (!paths.length) return;
        const at = activeDocumentPath === null ? 0 : paths.indexOf(activeDocumentPath);
        set({ activeDocumentPath: paths[(at - 1 + paths.length) % paths.length] });
      },
    }),
    {
      name: DOCUMENTS_KEY,
      version: 0,
      storage: persistStorage(),
      partialize: (s): PersistedSession => ({
        openFilePaths: s.openFilePaths,
        activeDocumentPath: s.activeDocumentPath,
        recentFilePaths: s.recentFilePaths,
      }),
      merge: (stored, current) => ({ ...current, ...pickPersisted(stored, SESSION_SHAPE) }),
    },
  ),
);
