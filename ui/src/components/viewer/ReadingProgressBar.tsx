import { useEffect, useState, type RefObject } from "react";

export interface ReadingProgressBarProps {
  containerRef: RefObject<HTMLDivElement | null>;
  /** Called with the container's vertical offset whenever there is something to scroll. */
  onScrollChange: (scrollTop: number) => void;
}

export function ReadingProgressBar({ containerRef, onScrollChange }: ReadingProgressBarProps) {
  const [progress, setProgress] = useState(0);

  useEffect(() => {
    const container = containerRef.current;
    if (!container) return;
    const compute = () => {
      const range = container.scrollHeight - container.clientHeight;
      if (range <= 0) {
        setProgress(100);
        return;
      }
      const offset = container.scrollTop;
      setProgress(Math.min(100, Math.max(0, (offset / range) * 100)));
      onScrollChange(offset);
    };
    container.addEventListener("scroll", compute);
    // A long document keeps growing after it shows (it is drawn in slices, blocks settle): the
    // share read so far changes without a scroll.
    const content = container.firstElementChild;
    const resized = typeof ResizeObserver === "undefined" || !content ? null : new ResizeObserver(compute);
    if (content) resized?.observe(content);
    compute();
    return () => {
      container.removeEventListener("scroll", compute);
      resized?.disconnect();
    };
  }, [containerRef, onScrollChange]);

  return (
    <div className="reading-progress h-1 w-full shrink-0 bg-muted/50">
      <div className="h-full bg-primary/60 transition-all duration-150" style={{ width: `${progress}%` }} />
    </div>
  );
}
