import { useEffect, useRef, useState } from "react";
import { loadKatex } from "@/lib/math";
import { messageOf as errorMessage } from "@/lib/errors";
import { mutateDocument, useDocumentMutation } from "@/components/renderer/useDocumentMutation";
import { beginWork, enqueueWork } from "./workQueue";
import "./blocks.css";

export interface MathViewProps {
  value: string;
  displayMode: boolean;
}

interface Failure {
  value: string;
  displayMode: boolean;
  message: string;
}

const messageOf = (error: unknown) => errorMessage(error, "Failed to render math");

/** One step of queued work. */
function once(run: () => void): Iterator<unknown, unknown> {
  return {
    next() {
      run();
      return { done: true, value: undefined };
    },
  };
}

export function MathView({ value, displayMode }: MathViewProps) {
  const ref = useRef<HTMLElement | null>(null);
  const [failure, setFailure] = useState<Failure | null>(null);
  // An error belongs to the inputs it came from: new inputs bring the element back.
  const failed = failure !== null && failure.value === value && failure.displayMode === displayMode;
  // The error replaces the formula's element: the change stays within its parent.
  const mutation = useDocumentMutation(() => ref.current?.parentElement ?? null);
  const fail = (f: Failure) => {
    mutation.announce();
    setFailure(f);
  };

  useEffect(() => {
    const element = ref.current;
    if (failed || !element) return;
    // Until it is typeset (formulas far from the viewport wait their turn) the source shows.
    if (element.textContent !== value) mutateDocument(() => (element.textContent = value), element);
    let cancelled = false;
    let cancelWork = () => {};
    const pending = beginWork();
    loadKatex().then(
      (render) => {
        if (!cancelled) {
          const handle = enqueueWork(
            element,
            once(() => {
              try {
                mutateDocument(() => render(value, element, displayMode), element);
              } catch (error) {
                fail({ value, displayMode, message: messageOf(error) });
              }
            }),
            // Typesetting costs the page's thread; formulas far from the viewport wait.
            { lazy: true },
          );
          cancelWork = () => handle.cancel();
        }
        pending();
      },
      (error) => {
        if (!cancelled) fail({ value, displayMode, message: messageOf(error) });
        pending();
      },
    );
    return () => {
      cancelled = true;
      cancelWork();
      pending();
    };
    // `fail` only announces and sets state; a new one each drawing must not typeset again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [value, displayMode, failed]);

  // Keys keep the error and the typesetter's element apart: the typesetter owns that element's
  // children, so it is never reused for anything else.
  if (failed)
    return (
      <span key="error" className="math-error">
        Math error: {failure.message}
      </span>
    );
  return displayMode ? (
    <div key="display" className="math-display" ref={(el) => void (ref.current = el)} />
  ) : (
    <span key="inline" className="math-inline" ref={(el) => void (ref.current = el)} />
  );
}
