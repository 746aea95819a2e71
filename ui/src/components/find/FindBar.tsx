import { useEffect, useRef, useState, type RefObject } from "react";
import { CaseSensitive, ChevronDown, ChevronUp, Search, X } from "lucide-react";
import { cn, modKeyLabel } from "@/lib/utils";
import { FindController, type FindSnapshot } from "./findController";

export interface FindBarProps {
  isOpen: boolean;
  onClose: () => void;
  /** The viewer's scroll container, whose text is searched. */
  containerRef: RefObject<HTMLDivElement | null>;
}

const buttonClass = "rounded p-1.5 transition-colors hover:bg-muted disabled:opacity-50 [&>svg]:h-4 [&>svg]:w-4";

/** Find in the rendered document: highlights every match and steps through them. */
export function FindBar({ isOpen, onClose, containerRef }: FindBarProps) {
  const [query, setQuery] = useState("");
  const [caseSensitive, setCaseSensitive] = useState(false);
  const [found, setFound] = useState<FindSnapshot>({ count: 0, current: 0, searching: false });
  const inputRef = useRef<HTMLInputElement>(null);
  const [controller] = useState(() => new FindController(() => containerRef.current, setFound));
  const latest = useRef({ isOpen, onClose, count: found.count });
  latest.current = { isOpen, onClose, count: found.count };

  useEffect(() => controller.attach(), [controller]);

  // Every change of the query or the case switch searches after a quiet time (and once at start).
  useEffect(() => {
    controller.schedule(query, caseSensitive);
  }, [controller, query, caseSensitive]);

  useEffect(() => {
    if (isOpen) {
      inputRef.current?.focus();
      inputRef.current?.select();
      return;
    }
    controller.reset();
    setQuery("");
  }, [isOpen, controller]);

  useEffect(() => {
    const onKeyDown = (e: KeyboardEvent) => {
      const { isOpen: open, onClose: close, count } = latest.current;
      if (e.key === "Escape" && open) {
        e.preventDefault();
        e.stopPropagation();
        close();
        return;
      }
      const step = () => {
        e.preventDefault();
        if (e.shiftKey) controller.previous();
        else controller.next();
      };
      if ((e.key === "F3" || (e.key === "Enter" && open)) && count > 0) return step();
      if ((e.metaKey || e.ctrlKey) && e.key.toLowerCase() === "g" && open && count > 0) step();
    };
    document.addEventListener("keydown", onKeyDown);
    return () => document.removeEventListener("keydown", onKeyDown);
  }, [controller]);

  if (!isOpen) return null;

  const hasMatches = found.count > 0;
  let countText: string | null = null;
  if (query !== "") {
    if (hasMatches) countText = `${found.current + 1}/${found.count}`;
    else countText = found.searching ? "Searching..." : "No matches";
  }

  return (
    <div className="search-bar flex items-center gap-2 border-b border-border bg-background px-4 py-2">
      <Search className="h-4 w-4 shrink-0 text-muted-foreground" />
      <input
        ref={inputRef}
        type="text"
        value={query}
        onChange={(e) => setQuery(e.target.value)}
        placeholder="Search in document..."
        aria-label="Search in document"
        className="min-w-0 flex-1 bg-transparent text-sm outline-none"
      />
      {countText !== null ? (
        <span data-testid="find-count" className="shrink-0 text-xs text-muted-foreground">
          {countText}
        </span>
      ) : null}
      <div className="flex items-center gap-1">
        <button
          type="button"
          title="Case sensitive"
          aria-pressed={caseSensitive}
          onClick={() => setCaseSensitive((v) => !v)}
          className={cn(buttonClass, caseSensitive && "bg-muted text-primary")}
        >
          <CaseSensitive />
        </button>
        <button
          type="button"
          title={`Previous match (${modKeyLabel}+Shift+G)`}
          disabled={!hasMatches}
          onClick={() => controller.previous()}
          className={buttonClass}
        >
          <ChevronUp />
        </button>
        <button
          type="button"
          title={`Next match (${modKeyLabel}+G)`}
          disabled={!hasMatches}
          onClick={() => controller.next()}
          className={buttonClass}
        >
          <ChevronDown />
        </button>
        <button type="button" title="Close (Escape)" onClick={onClose} className={buttonClass}>
          <X />
        </button>
      </div>
    </div>
  );
}
