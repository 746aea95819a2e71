import DOMPurify from "dompurify";

// "<" + one of these names + white space or ">" anywhere in the value marks block HTML.
const BLOCK_TAG =
  /<(?:p|div|h[1-6]|ul|ol|li|table|blockquote|pre|hr|form|fieldset|address|article|aside|section|header|footer|nav|figure|figcaption)[\s>]/i;

export function isBlockHtml(value: string): boolean {
  return BLOCK_TAG.test(value);
}

/** Keeps ordinary markup; drops scripts, event-handler attributes and script addresses. */
export function sanitizeHtml(value: string): string {
  return DOMPurify.sanitize(value);
}
