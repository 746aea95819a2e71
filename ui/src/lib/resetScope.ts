// Build step for the page's stylesheet: the utility framework's reset gives every element's
// ::before and ::after the box model reset too. A rule for the pseudo-elements of every element
// makes the web view resolve two extra styles per element, which for a long document's hundreds
// of thousands of elements is ~40 % of its styling time. The document's own pseudo-elements
// (only print rules and the typesetter's, all sizing themselves) do not need it, so inside the
// article the pseudo-element part of the reset is left out.

const RESET_SELECTORS = ["*", ":after", ":before", "::backdrop"];
const SCOPE = ":not(.markdown-content *)";
const RULE = /(^|[{}])([^{}]+)\{(?=box-sizing:border-box[;}])/g;

/** The stylesheets with the reset's pseudo-element selectors kept out of the article. */
export function scopeResetPseudoElements(sheets: readonly string[]): string[] {
  let found = 0;
  const out = sheets.map((css) => css.replace(RULE, (match, before: string, selectors: string) => {
    const list = selectors.split(",").map((s) => s.trim().replace(/^::(after|before)$/, ":$1"));
    if (list.length !== RESET_SELECTORS.length || !RESET_SELECTORS.every((s) => list.includes(s))) return match;
    found++;
    return `${before}*,::backdrop,${SCOPE}:before,${SCOPE}:after{`;
  }));
  // A new version of the framework that writes its reset differently must not drop this quietly.
  if (found !== 1) throw new Error(`expected the reset rule for every element's pseudo-elements once, found it ${found} times`);
  return out;
}
