import { useCallback, useEffect, useState } from "react";
import { codeThemeFor, getHighlighter, isRemote, readyHighlighter } from "@/lib/highlighter";
import { useDocumentMutation } from "@/components/renderer/useDocumentMutation";
import { beginWork, enqueueAsyncWork, enqueueWork } from "./workQueue";

export interface HighlightOptions {
  /** Aborting drops the request: its promise rejects and no more work is done for it. */
  signal?: AbortSignal;
  /** The block's element: work for blocks near the viewport runs first. */
  element?: Element | null;
}

export type HighlightCode = (code: string, language: string, options?: HighlightOptions) => Promise<string>;

let creationFailureReported = false;

function abortError(): Error {
  const e = new Error("Highlighting was cancelled");
  e.name = "AbortError";
  return e;
}

async function highlight(code: string, language: string, darkMode: boolean, options: HighlightOptions = {}): Promise<string> {
  const { signal, element = null } = options;
  if (signal?.aborted) throw abortError();
  const pending = beginWork();
  try {
    const highlighter = await getHighlighter();
    if (signal?.aborted) throw abortError();
    const theme = codeThemeFor(darkMode);
    // Exact, case-sensitive match against the loaded names and aliases; anything else is plain.
    const lang = highlighter.languages.has(language) ? language : "text";
    if (isRemote(highlighter)) {
      // The work happens in the worker; the queue only decides the order (near the viewport first).
      return await new Promise<string>((resolve, reject) => {
        let request: { cancel(): void } | null = null;
        const handle = enqueueAsyncWork(
          element,
          () => {
            const r = highlighter.highlight(code, lang, theme);
            request = r;
            r.result.then(resolve, reject);
            return r.result;
          },
          "highlight",
          // Blocks far from the viewport wait until they come near (or export asks for all):
          // a huge document would otherwise keep the highlighter and the page's layout busy
          // for minutes with blocks nobody looks at.
          { lazy: true },
        );
        signal?.addEventListener(
          "abort",
          () => {
            handle.cancel();
            request?.cancel();
            reject(abortError());
          },
          { once: true },
        );
        pending();
      });
    }
    // On this thread the grammars load first (once per language); a load that fails leaves the
    // block plain.
    const loaded = await highlighter.loadLanguage(lang).then(
      () => true,
      () => false,
    );
    if (signal?.aborted) throw abortError();
    return await new Promise<string>((resolve, reject) => {
      let plain = lang === "text" || !loaded;
      let steps = highlighter.highlightSteps(code, plain ? "text" : lang, theme);
      const work: Iterator<unknown, unknown> = {
        next() {
          try {
            const r = steps.next();
            if (r.done) resolve(r.value);
            return { done: !!r.done, value: undefined };
          } catch (e) {
            if (plain) {
              reject(e);
              return { done: true, value: undefined };
            }
            // A grammar that fails on this text: show it uncoloured in the same theme.
            plain = true;
            steps = highlighter.highlightSteps(code, "text", theme);
            return { done: false, value: undefined };
          }
        },
      };
      const handle = enqueueWork(element, work, { lazy: true });
      signal?.addEventListener(
        "abort",
        () => {
          handle.cancel();
          reject(abortError());
        },
        { once: true },
      );
      pending();
    });
  } finally {
    pending();
  }
}

/** The shared highlighter for one view: `highlightCode` changes with the dark flag. */
export function useHighlighter(
  darkMode: boolean,
  /** The block's element: its change of look is announced as a change within it. */
  scope?: () => Element | null,
): { highlightCode: HighlightCode; isLoading: boolean } {
  const [isLoading, setIsLoading] = useState(() => readyHighlighter() === null);
  const mutation = useDocumentMutation(scope);

  useEffect(() => {
    if (!isLoading) return;
    let gone = false;
    const release = beginWork();
    getHighlighter().then(
      () => {
        release();
        if (gone) return;
        mutation.announce();
        setIsLoading(false);
      },
      (error) => {
        release();
        // The blocks stay plain; the failure is reported once to the page's unhandled-failure log.
        if (!creationFailureReported) {
          creationFailureReported = true;
          void Promise.reject(error);
        }
      },
    );
    return () => {
      gone = true;
    };
  }, [isLoading, mutation]);

  const highlightCode = useCallback<HighlightCode>(
    (code, language, options) => highlight(code, language, darkMode, options),
    [darkMode],
  );
  return { highlightCode, isLoading };
}
