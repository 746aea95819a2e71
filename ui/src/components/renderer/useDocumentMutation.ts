import { useLayoutEffect, useRef, useState } from "react";
import { beginDocumentMutation, endDocumentMutation } from "./renderStatus";

export interface DocumentMutation {
  /** Right before the state update that will change the DOM. */
  announce(): void;
  /** Ends an announcement now (after a synchronous update that may have changed nothing). */
  end(): void;
}

/**
 * For a view that changes the article through its own state: `announce()` right before the state
 * update; the end is announced once the view's next commit is in the page. `scope` answers the
 * element the change stays within (null: anywhere in the article).
 */
export function useDocumentMutation(scope?: () => Element | null): DocumentMutation {
  const announced = useRef<{ scope: Element | null } | null>(null);
  const scopeRef = useRef(scope);
  scopeRef.current = scope;
  const [mutation] = useState<DocumentMutation>(() => ({
    announce() {
      if (announced.current) return;
      const at = scopeRef.current?.() ?? null;
      announced.current = { scope: at };
      beginDocumentMutation(at);
    },
    end() {
      const pending = announced.current;
      if (!pending) return;
      announced.current = null;
      endDocumentMutation(pending.scope);
    },
  }));
  useLayoutEffect(() => mutation.end());
  // The end is still owed when the view leaves before its commit.
  useLayoutEffect(() => () => mutation.end(), [mutation]);
  return mutation;
}

/** A change made to the article's DOM directly, announced around it. */
export function mutateDocument<T>(change: () => T, scope: Element | null = null): T {
  beginDocumentMutation(scope);
  try {
    return change();
  } finally {
    endDocumentMutation(scope);
  }
}
