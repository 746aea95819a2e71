// Loaded lazily by ./math.ts: KaTeX itself (its stylesheet is the page's from the start,
// ./mathStyles.ts).
import katex from "katex";

export type KatexRenderer = (value: string, element: HTMLElement, displayMode: boolean) => void;

export const renderMath: KatexRenderer = (value, element, displayMode) => {
  katex.render(value, element, {
    displayMode,
    throwOnError: false,
    errorColor: "#ef4444",
    // Commands that would add links, images, classes, ids or styles are not carried out.
    trust: false,
    strict: false,
  });
};
