// Measures, while a document is being drawn and its blocks filled in, the longest gap between
// animation frames and the longest delay of a short timer (a timer is late by as long as the
// page's thread was busy with something else). Reported with the "vorn:document-settled" mark for
// the benchmark; it runs only until the page is idle again.

export interface FrameFigures {
  longestFrameMs: number;
  longestTaskMs: number;
}

export interface FrameMonitor {
  stop(): FrameFigures;
}

const TICK_MS = 20;

export function startFrameMonitor(): FrameMonitor {
  if (typeof requestAnimationFrame === "undefined") return { stop: () => ({ longestFrameMs: 0, longestTaskMs: 0 }) };
  let longestFrame = 0;
  let longestTask = 0;
  let lastFrame = performance.now();
  let due = lastFrame + TICK_MS;
  let running = true;
  let frame = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const onFrame = (t: number) => {
    if (!running) return;
    longestFrame = Math.max(longestFrame, t - lastFrame);
    lastFrame = t;
    frame = requestAnimationFrame(onFrame);
  };
  const onTimer = () => {
    if (!running) return;
    const t = performance.now();
    longestTask = Math.max(longestTask, t - due);
    due = t + TICK_MS;
    timer = setTimeout(onTimer, TICK_MS);
  };
  frame = requestAnimationFrame(onFrame);
  timer = setTimeout(onTimer, TICK_MS);
  return {
    stop() {
      running = false;
      cancelAnimationFrame(frame);
      clearTimeout(timer);
      return { longestFrameMs: longestFrame, longestTaskMs: longestTask };
    },
  };
}
