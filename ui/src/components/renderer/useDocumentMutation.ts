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
 * update; the end is announced once the view's next commit is in the page.
 */
export function useDocumentMutation(): DocumentMutation {
  const announced = useRef(false);
  const [mutation] = useState<DocumentMutation>(() => ({
    announce() {
      if (announced.current) return;
      announced.current = true;
      beginDocumentMutation();
    },
    end() {
      if (!announced.current) return;
      announced.current = false;
      endDocumentMutation();
    },
  }));
  useLayoutEffect(() => mutation.end());
  // The end is still owed when the view leaves before its commit.
  useLayoutEffect(() => () => mutation.end(), [mutation]);
  return mutation;
}

/** A change made to the article's DOM directly, announced around it. */
export function mutateDocument<T>(change: () => T): T {
  beginDocumentMutation();
  try {
    return change();
  } finally {
    endDocumentMutation();
  }
}
