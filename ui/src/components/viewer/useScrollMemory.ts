import { useCallback, useLayoutEffect, useRef, type RefObject } from "react";
import { isDocumentRendered } from "@/components/renderer/renderStatus";
import { useDocumentStore } from "@/stores/documentStore";

// Frames with an unchanged height, once the whole document is drawn, after which a remembered
// offset the content cannot reach any more (the file got shorter) is given up for the bottom.
const SETTLED_FRAMES = 30;
// A restore never waits longer than this, whatever the document does meanwhile.
const RESTORE_LIMIT_MS = 15000;

interface Restore {
  path: string;
  target: number;
  /** The offset the restore last left the container at; any other means someone else scrolled. */
  expected: number;
}

/**
 * Per-tab scroll memory of the viewer. On every change of the active tab the tab is shown at its
 * own remembered offset, or at the top when it was never scrolled, never at the offset another
 * tab left in the shared container. A long document first shown gets the places of its runs over
 * its first drawing steps, so the restore waits, frame by frame, until the content is tall enough
 * to reach the offset. Until the
 * restore ends, the container's scroll reports are not stored for the tab, so the short offsets
 * on the way never replace the remembered one. It ends when the offset is reached, when anyone
 * else scrolls (the user, a jump, find), when the tab changes again, or when the whole document is
 * drawn and settled without reaching it (then it shows the end).
 *
 * Answers the handler for the progress bar's scroll reports and a function that ends a pending
 * restore at once (for jumps that are about to scroll).
 */
export function useScrollMemory(
  activePath: string | null,
  containerRef: RefObject<HTMLElement | null>,
): { onScrollChange: (offset: number) => void; cancelRestore: () => void } {
  const restore = useRef<Restore | null>(null);
  const stop = useRef<() => void>(() => {});

  const cancelRestore = useCallback(() => stop.current(), []);

  useLayoutEffect(() => {
    const container = containerRef.current;
    restore.current = null;
    if (!container || activePath === null) return;
    const store = useDocumentStore.getState();
    // Read before this tab's first report can be stored: the reports are held back from here on.
    const target = store.documents.get(activePath)?.scrollPosition ?? 0;
    const maxOffset = () => container.scrollHeight - container.clientHeight;

    if (target <= 0 || maxOffset() >= target) {
      container.scrollTo({ top: Math.max(0, target), left: 0, behavior: "instant" });
      return;
    }

    // Until the content reaches the offset the tab is held at its top.
    container.scrollTo({ top: 0, left: 0, behavior: "instant" });
    const current: Restore = { path: activePath, target, expected: container.scrollTop };
    restore.current = current;
    const started = performance.now();
    let frame = 0;
    let lastHeight = -1;
    let settled = 0;

    const end = (keepWhereItIs: boolean) => {
      if (restore.current !== current) return;
      restore.current = null;
      cancelAnimationFrame(frame);
      window.removeEventListener("vorn:before-navigate", onNavigate);
      if (!keepWhereItIs) container.scrollTo({ top: Math.min(target, Math.max(0, maxOffset())), left: 0, behavior: "instant" });
      // The reports on the way were held back: store where the tab stands now.
      useDocumentStore.getState().setScrollPosition(current.path, container.scrollTop);
    };
    const onNavigate = () => end(true);

    const step = () => {
      if (restore.current !== current) return;
      if (Math.abs(container.scrollTop - current.expected) > 1) return end(true);
      const max = maxOffset();
      if (max >= target) return end(false);
      const height = container.scrollHeight;
      settled = isDocumentRendered() && height === lastHeight ? settled + 1 : 0;
      lastHeight = height;
      if (settled >= SETTLED_FRAMES || performance.now() - started > RESTORE_LIMIT_MS) return end(false);
      frame = requestAnimationFrame(step);
    };

    window.addEventListener("vorn:before-navigate", onNavigate);
    stop.current = () => end(true);
    frame = requestAnimationFrame(step);
    return () => {
      // Another tab: this restore neither scrolls nor stores anything any more.
      if (restore.current === current) restore.current = null;
      cancelAnimationFrame(frame);
      window.removeEventListener("vorn:before-navigate", onNavigate);
      stop.current = () => {};
    };
  }, [activePath, containerRef]);

  const onScrollChange = useCallback(
    (offset: number) => {
      if (activePath === null) return;
      // A report can come from a listener of the tab before: only the active tab's are its own.
      const state = useDocumentStore.getState();
      if (state.activeDocumentPath !== activePath) return;
      if (restore.current?.path === activePath) return;
      // Reports also come when only the content's height changed; an unchanged offset is no news.
      if (state.documents.get(activePath)?.scrollPosition === offset) return;
      state.setScrollPosition(activePath, offset);
    },
    [activePath],
  );

  return { onScrollChange, cancelRestore };
}
