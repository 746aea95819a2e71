import { useEffect, useMemo, useRef, useState } from "react";
import { Clock, FileText, FolderOpen, X } from "lucide-react";
import { commandBindings } from "@/lib/bindings";
import { cn } from "@/lib/utils";
import { filterRecent, pathFolder, pathName } from "./recentFiles";

export interface RecentFilesDialogProps {
  isOpen: boolean;
  onClose: () => void;
  recentFiles: string[];
  onOpenFile: (path: string) => void | Promise<void>;
}

/** A search palette over the recent files, with a way to browse for another file. */
export function RecentFilesDialog({ isOpen, onClose, recentFiles, onOpenFile }: RecentFilesDialogProps) {
  const [query, setQuery] = useState("");
  const [selected, setSelected] = useState(0);
  const inputRef = useRef<HTMLInputElement>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  const listed = useMemo(() => filterRecent(recentFiles, query), [recentFiles, query]);

  // Each opening starts afresh: empty query, first row, the field focused once it is drawn.
  useEffect(() => {
    if (!isOpen) return;
    setQuery("");
    setSelected(0);
    const frame = requestAnimationFrame(() => inputRef.current?.focus());
    return () => cancelAnimationFrame(frame);
  }, [isOpen]);

  // Escape belongs to the palette while it is open: no other listener of the page sees it.
  useEffect(() => {
    if (!isOpen) return;
    const onKeyDown = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.preventDefault();
      e.stopImmediatePropagation();
      closeRef.current();
    };
    document.addEventListener("keydown", onKeyDown, true);
    return () => document.removeEventListener("keydown", onKeyDown, true);
  }, [isOpen]);

  if (!isOpen) return null;

  const openPath = (path: string) => {
    void onOpenFile(path);
    onClose();
  };

  const browse = async () => {
    try {
      const result = await commandBindings.openFile();
      if (result.status === "ok" && typeof result.data === "string" && result.data !== "") {
        void onOpenFile(result.data);
        onClose();
      }
    } catch (e) {
      // The palette stays open as it was.
      console.error("Failed to open file:", e);
    }
  };

  // The palette's keys are its own: an open find bar must not step on this Enter.
  const onKeyDown = (e: React.KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "ArrowDown" || e.key === "ArrowUp" || e.key === "Enter") e.stopPropagation();
    if (e.key === "ArrowDown") {
      e.preventDefault();
      setSelected((i) => Math.min(i + 1, Math.max(listed.length - 1, 0)));
    } else if (e.key === "ArrowUp") {
      e.preventDefault();
      setSelected((i) => Math.max(i - 1, 0));
    } else if (e.key === "Enter") {
      e.preventDefault();
      const path = listed[selected];
      if (path !== undefined) openPath(path);
    }
  };

  return (
    <div
      data-testid="recent-overlay"
      className="fixed inset-0 z-50 flex justify-center bg-black/50 pt-[20vh] backdrop-blur-sm"
      onClick={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div
        role="dialog"
        aria-label="Recent files"
        className="mx-4 h-fit w-full max-w-lg overflow-hidden rounded-xl border border-border bg-background shadow-2xl"
      >
        <div className="flex items-center gap-3 border-b border-border p-4">
          <FileText className="h-5 w-5 shrink-0 text-muted-foreground" />
          <input
            ref={inputRef}
            type="text"
            value={query}
            onChange={(e) => {
              setQuery(e.target.value);
              setSelected(0);
            }}
            onKeyDown={onKeyDown}
            placeholder="Search recent files..."
            aria-label="Search recent files"
            className="min-w-0 flex-1 bg-transparent text-sm outline-none"
          />
          <button type="button" title="Close" aria-label="Close" onClick={onClose} className="rounded p-1 transition-colors hover:bg-muted">
            <X className="h-4 w-4" />
          </button>
        </div>

        <div className="max-h-[300px] overflow-y-auto">
          {listed.length === 0 ? (
            <div className="py-8 text-center text-sm text-muted-foreground">
              {query !== "" ? `No files match "${query}"` : "No recent files"}
            </div>
          ) : (
            listed.map((path, i) => (
              <button
                key={path}
                type="button"
                title={path}
                data-selected={i === selected || undefined}
                onClick={() => openPath(path)}
                className={cn(
                  "flex w-full items-center gap-3 px-4 py-3 text-left transition-colors hover:bg-muted",
                  i === selected && "bg-muted",
                )}
              >
                <FileText className="h-4 w-4 shrink-0 text-muted-foreground" />
                <span className="flex min-w-0 flex-col">
                  <span className="truncate text-sm font-medium">{pathName(path)}</span>
                  <span className="truncate text-xs text-muted-foreground">{pathFolder(path)}</span>
                </span>
              </button>
            ))
          )}
        </div>

        <div className="flex items-center justify-between border-t border-border bg-muted/30 px-4 py-3 text-xs text-muted-foreground">
          <span className="flex items-center gap-1.5">
            <Clock className="h-3.5 w-3.5" />
            {`${recentFiles.length} recent files`}
          </span>
          <button type="button" onClick={() => void browse()} className="flex items-center gap-1.5 transition-colors hover:text-foreground">
            <FolderOpen className="h-3.5 w-3.5" />
            Browse...
          </button>
        </div>
        <div className="flex items-center justify-center gap-4 border-t border-border px-4 py-2 text-xs text-muted-foreground">
          <span>↑↓ Navigate</span>
          <span>↵ Open</span>
          <span>Esc Close</span>
        </div>
      </div>
    </div>
  );
}
