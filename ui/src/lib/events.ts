import { listen } from "./bindings";

export type EventHandlers = Record<string, (payload: unknown) => void>;

/**
 * Subscribes to several native events at once and returns the function that ends them all.
 * A subscription confirmed after the returned function was called is ended at once, so a view
 * taken down early leaves no listener behind.
 */
export function subscribeAll(handlers: EventHandlers): () => void {
  let ended = false;
  const unlisteners: Array<() => void> = [];
  for (const [event, handler] of Object.entries(handlers)) {
    listen(event, handler).then(
      (unlisten) => {
        if (ended) unlisten();
        else unlisteners.push(unlisten);
      },
      (e) => console.error(`Failed to listen to ${event}:`, e),
    );
  }
  return () => {
    ended = true;
    for (const unlisten of unlisteners.splice(0)) unlisten();
  };
}
