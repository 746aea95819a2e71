// Measures the longest gap between animation frames while a document is being drawn and its
// blocks filled in: a long gap is a moment the page could not respond. Reported with the
// "vorn:document-settled" mark for the benchmark; it runs only until the page is idle again.

export interface FrameMonitor {
  stop(): number;
}

export function startFrameMonitor(): FrameMonitor {
  if (typeof requestAnimationFrame === "undefined") return { stop: () => 0 };
  let longest = 0;
  let last = performance.now();
  let handle = 0;
  let running = true;
  const tick = (t: number) => {
    if (!running) return;
    longest = Math.max(longest, t - last);
    last = t;
    handle = requestAnimationFrame(tick);
  };
  handle = requestAnimationFrame(tick);
  return {
    stop() {
      running = false;
      cancelAnimationFrame(handle);
      return Math.max(longest, performance.now() - last);
    },
  };
}
