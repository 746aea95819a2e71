import { useState } from "react";
import { FolderOpen, X } from "lucide-react";
import { invoke } from "@/lib/bindings";
import { cn } from "@/lib/utils";
import { useDocumentStore } from "@/stores/documentStore";

interface Hovered {
  path: string;
  left: number;
  top: number;
}

export function TabBar() {
  const documents = useDocumentStore((s) => s.documents);
  const activeDocumentPath = useDocumentStore((s) => s.activeDocumentPath);
  const setActiveDocument = useDocumentStore((s) => s.setActiveDocument);
  const closeDocument = useDocumentStore((s) => s.closeDocument);
  const [hovered, setHovered] = useState<Hovered | null>(null);

  if (documents.size === 0) {
    return (
      <div data-testid="tab-bar" className="flex h-10 shrink-0 items-center border-b border-border bg-muted/50 px-4">
        <span className="text-sm text-muted-foreground">No files open</span>
      </div>
    );
  }

  const reveal = (path: string) => {
    invoke("reveal_file", { path }).catch((e) => console.error("Failed to reveal file:", e));
  };

  return (
    <div data-testid="tab-bar" className="no-select flex h-10 shrink-0 overflow-x-auto border-b border-border bg-muted/50">
      {[...documents.values()].map((doc) => (
        <div
          key={doc.path}
          role="tab"
          aria-selected={doc.path === activeDocumentPath}
          title={doc.path}
          onClick={() => setActiveDocument(doc.path)}
          onMouseEnter={(e) => {
            const rect = e.currentTarget.getBoundingClientRect();
            setHovered({ path: doc.path, left: rect.left, top: rect.bottom + 4 });
          }}
          onMouseLeave={() => setHovered(null)}
          className={cn(
            "group relative flex h-full shrink-0 cursor-pointer items-center border-r border-border px-3 transition-colors",
            doc.path === activeDocumentPath
              ? "bg-accent text-accent-foreground"
              : "text-muted-foreground hover:bg-accent/50 hover:text-foreground",
          )}
        >
          <span className="max-w-[200px] truncate text-sm">{doc.filename}</span>
          <button
            type="button"
            title="Reveal in Finder"
            onClick={(e) => {
              e.stopPropagation();
              reveal(doc.path);
            }}
            className="ml-1 rounded p-0.5 opacity-0 transition-all group-hover:opacity-100 hover:bg-muted"
          >
            <FolderOpen className="h-3 w-3" />
          </button>
          <button
            type="button"
            title="Close"
            onClick={(e) => {
              e.stopPropagation();
              closeDocument(doc.path);
            }}
            className="ml-1 rounded p-0.5 opacity-0 transition-all group-hover:opacity-100 hover:bg-muted"
          >
            <X className="h-3 w-3" />
          </button>
          {hovered?.path === doc.path && (
            // Fixed so the strip's horizontal scrolling does not clip it.
            <div
              role="tooltip"
              className="pointer-events-none fixed z-50 max-w-md rounded-md border border-border bg-popover px-2 py-1 text-xs break-all text-popover-foreground shadow-lg"
              style={{ left: hovered.left, top: hovered.top }}
            >
              {doc.path}
            </div>
          )}
        </div>
      ))}
    </div>
  );
}
