// Performance marks and the frame monitor for the benchmarks (bench/) and the end-to-end tests,
// which wait on the marks. Off unless the shell was asked for them (VORN_BENCH_MARKS=1).
import { longestWorkSliceMs } from "@/components/blocks/workQueue";
import { startFrameMonitor } from "./frameMonitor";
import { whenBlocksIdle, whenDocumentRendered } from "./renderStatus";

declare global {
  interface Window {
    __VORN_BENCH_MARKS__?: boolean;
  }
}

export function benchMarksOn(): boolean {
  return typeof window !== "undefined" && window.__VORN_BENCH_MARKS__ === true;
}

export function benchMark(name: string, detail?: unknown): void {
  if (!benchMarksOn()) return;
  try {
    performance.mark(name, detail === undefined ? undefined : { detail });
  } catch {
    // Marks are diagnostics only.
  }
}

/**
 * Marks "vorn:document-rendered" once the shown document is completely in the page and
 * "vorn:document-settled" once its blocks are done too, with the frame figures of the time in
 * between. Returns the function that stops watching (another document came).
 */
export function watchDocumentForBenchmark(): () => void {
  if (!benchMarksOn()) return () => {};
  const monitor = startFrameMonitor();
  let live = true;
  void whenDocumentRendered(false).then(() => {
    if (live) benchMark("vorn:document-rendered");
  });
  void whenBlocksIdle().then(() => {
    const figures = monitor.stop();
    if (live) benchMark("vorn:document-settled", { ...figures, longestWorkSliceMs: longestWorkSliceMs() });
  });
  return () => {
    live = false;
    monitor.stop();
  };
}
