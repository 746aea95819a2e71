/**
 * Runs `run` in a task of its own, soon; returns the cancel function. A timer, not a message
 * channel: the web view routes port messages through another process, which can take far longer
 * than a timer's few milliseconds when that process is busy.
 */
export function nextTask(run: () => void): () => void {
  const timer = setTimeout(run, 0);
  return () => clearTimeout(timer);
}

/** Resolves in a task of its own, so the page can paint and handle input in between. */
export function afterNextTask(): Promise<void> {
  return new Promise((resolve) => nextTask(resolve));
}
