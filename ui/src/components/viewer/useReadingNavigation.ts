import { useCallback, useEffect, useMemo, useState, type RefObject } from "react";
import { onDocumentMutation, whenDocumentRendered } from "@/components/renderer/renderStatus";
import type { TocEntry } from "@/lib/types";
import { useDocumentStore } from "@/stores/documentStore";
import { useNavigationStore, type HistoryPosition } from "@/stores/navigationStore";
import { currentHeadingId, holdScroll, nearestHeadingIndex, scrollToElement, scrollToEnd } from "./readingNavigation";

export interface ReadingNavigationOptions {
  toc: readonly TocEntry[];
  containerRef: RefObject<HTMLDivElement | null>;
  /** The active record has content (the scroll container exists). */
  hasContent: boolean;
  openFind: () => void;
  /** Runs before every recorded jump (a pending scroll restore must not undo it). */
  beforeJump?: () => void;
}

const isMod = (e: KeyboardEvent) => e.metaKey || e.ctrlKey;

/** The reading position now: the active document and its container's offset. */
function currentPosition(container: HTMLElement | null): HistoryPosition | null {
  const path = useDocumentStore.getState().activeDocumentPath;
  if (path === null || !container) return null;
  return { type: "scroll", documentPath: path, scrollTop: container.scrollTop };
}

/**
 * Looks up a heading; in a document still being drawn a heading not there yet is looked up again
 * once all of it is in the page (drawn at once: the reader asked for the jump).
 */
export async function findHeading(id: string): Promise<HTMLElement | null> {
  const found = document.getElementById(id);
  if (found) return found;
  await whenDocumentRendered(true);
  return document.getElementById(id);
}

/**
 * Scrolls to an offset; one beyond what is drawn so far waits for the rest of the document, so
 * the view does not stop short and stay there.
 */
async function scrollToOffset(container: HTMLElement, top: number): Promise<void> {
  if (top > container.scrollHeight - container.clientHeight) await whenDocumentRendered(true);
  if (container.isConnected) container.scrollTo({ top, behavior: "smooth" });
}

/**
 * The viewer's reading navigation: the heading being read, the keys that jump between headings
 * and through the history, and the recording of positions before jumps.
 */
export function useReadingNavigation({ toc, containerRef, hasContent, openFind, beforeJump }: ReadingNavigationOptions) {
  const ids = useMemo(() => toc.map((t) => t.id), [toc]);
  const activePath = useDocumentStore((s) => s.activeDocumentPath);
  const [headingId, setHeadingId] = useState<string | null>(null);

  const recordPosition = useCallback(() => {
    beforeJump?.();
    const position = currentPosition(containerRef.current);
    if (position) useNavigationStore.getState().pushCurrentPosition(position);
  }, [containerRef, beforeJump]);

  // The heading being read, at once and on every scroll (and when drawn blocks move headings).
  useEffect(() => {
    const container = containerRef.current;
    if (ids.length === 0 || !container || !hasContent) {
      setHeadingId(null);
      return;
    }
    const compute = () => setHeadingId(currentHeadingId(ids, container));
    compute();
    container.addEventListener("scroll", compute, { passive: true });
    let frame = 0;
    const endMutations = onDocumentMutation({
      after: () => {
        if (!frame) frame = requestAnimationFrame(() => ((frame = 0), compute()));
      },
    });
    return () => {
      container.removeEventListener("scroll", compute);
      endMutations();
      if (frame) cancelAnimationFrame(frame);
    };
  }, [ids, containerRef, hasContent, activePath]);

  useEffect(() => {
    window.addEventListener("vorn:before-navigate", recordPosition);
    return () => window.removeEventListener("vorn:before-navigate", recordPosition);
  }, [recordPosition]);

  useEffect(() => {
    const jumpTo = async (index: number) => {
      if (index < 0 || index >= ids.length) return;
      const element = await findHeading(ids[index]);
      const container = containerRef.current;
      if (element && container) scrollToElement(container, element);
    };
    const travel = (direction: "back" | "forward") => {
      const nav = useNavigationStore.getState();
      if (!(direction === "back" ? nav.canGoBack() : nav.canGoForward())) return;
      const container = containerRef.current;
      const position = currentPosition(container);
      if (!position || !container) return;
      const entry = direction === "back" ? nav.goBack(position) : nav.goForward(position);
      // Only the offset: it applies to whatever document is shown now.
      if (entry) void scrollToOffset(container, entry.scrollTop);
    };

    const onKeyDown = (e: KeyboardEvent) => {
      const key = e.key;
      if (isMod(e)) {
        if (key === "f") {
          e.preventDefault();
          if (hasContent) openFind();
          return;
        }
        if (e.shiftKey) return;
        const act = (run: () => void) => {
          e.preventDefault();
          run();
        };
        switch (key) {
          case "ArrowLeft":
            return act(() => travel("back"));
          case "ArrowRight":
            return act(() => travel("forward"));
          case "[":
            return act(() => {
              recordPosition();
              const n = nearestHeadingIndex(ids, containerRef.current);
              if (n > 0) void jumpTo(n - 1);
            });
          case "]":
            return act(() => {
              recordPosition();
              const n = nearestHeadingIndex(ids, containerRef.current);
              if (n < ids.length - 1) void jumpTo(n + 1);
            });
          case "l":
            return act(() => {
              recordPosition();
              if (ids.length > 0) void jumpTo(0);
            });
        }
        return;
      }
      if ((key === "Home" || key === "End") && !e.shiftKey) {
        const container = containerRef.current;
        if (!container || !hasContent) return;
        // Also in the find field: the document moves, the text cursor does not.
        e.preventDefault();
        recordPosition();
        if (key === "Home") holdScroll(container, () => 0);
        else
          void whenDocumentRendered(true).then(() => {
            if (container.isConnected) scrollToEnd(container);
          });
      }
    };
    document.addEventListener("keydown", onKeyDown);
    return () => document.removeEventListener("keydown", onKeyDown);
  }, [ids, containerRef, hasContent, openFind, recordPosition, activePath]);

  return { currentHeadingId: headingId, recordPosition };
}
