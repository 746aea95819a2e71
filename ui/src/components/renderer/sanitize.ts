import DOMPurify, { type Config, type DOMPurify as Purifier } from "dompurify";

// "<" + one of these names + white space or ">" anywhere in the value marks block HTML.
const BLOCK_TAG =
  /<(?:p|div|h[1-6]|ul|ol|li|table|blockquote|pre|hr|form|fieldset|address|article|aside|section|header|footer|nav|figure|figcaption)[\s>]/i;

export function isBlockHtml(value: string): boolean {
  return BLOCK_TAG.test(value);
}

// A document is data: of what its raw HTML could load, only images are let through. Media,
// frames, objects and style sheets (with their imports and fonts) go, and so do forms, whose
// submission would send the reader's data away; their contents stay as plain markup.
export const FORBIDDEN_TAGS = [
  "form", "style", "link", "meta", "base", "audio", "video", "source", "track", "iframe", "frame",
  "frameset", "object", "embed", "portal",
];
// Attributes that load something besides an image's own address, or send a form.
export const FORBIDDEN_ATTRS = ["background", "poster", "ping", "action", "formaction", "form"];

const DOCUMENT_CONFIG: Config = { FORBID_TAGS: FORBIDDEN_TAGS, FORBID_ATTR: FORBIDDEN_ATTRS };

// CSS functions that fetch: background and mask images, cursors, fonts.
const CSS_LOAD = /(?:url|src|image(?:-set)?|cross-fade|element)\s*\(/i;
const CONTROLS = new Set(["INPUT", "BUTTON", "SELECT", "TEXTAREA"]);

/** Drops the declarations of a style attribute that would fetch something. */
function stripCssLoads(node: Element): void {
  const style = (node as HTMLElement).style as CSSStyleDeclaration | undefined;
  if (!style) {
    node.removeAttribute("style");
    return;
  }
  // The engine's own parse of the declarations, so escapes such as u\72l( are seen as url(.
  for (let i = style.length - 1; i >= 0; i--) {
    const name = style.item(i);
    if (CSS_LOAD.test(style.getPropertyValue(name))) style.removeProperty(name);
  }
  if (CSS_LOAD.test(node.getAttribute("style") ?? "") || style.length === 0) node.removeAttribute("style");
}

/**
 * Teaches a sanitiser the rules above that need more than a configuration: style attributes
 * lose what would fetch, and form controls are inert (an image button loses its picture).
 * Used for documents and for the HTML in diagram labels.
 */
export function hardenPurifier(purifier: Purifier): void {
  purifier.addHook("afterSanitizeAttributes", (node) => {
    if (node.nodeType !== 1) return;
    const element = node as Element;
    if (element.hasAttribute("style")) stripCssLoads(element);
    if (CONTROLS.has(element.nodeName.toUpperCase())) {
      element.setAttribute("disabled", "");
      if (element.nodeName.toUpperCase() === "INPUT") element.removeAttribute("src");
    }
  });
}

let documentPurifier: Purifier | null = null;

function purifier(): Purifier {
  if (!documentPurifier) {
    // An instance of its own: the diagram renderer adds hooks of its own to the shared one.
    documentPurifier = DOMPurify(window);
    hardenPurifier(documentPurifier);
  }
  return documentPurifier;
}

/**
 * Keeps ordinary markup; drops scripts, event-handler attributes and script addresses, and
 * everything that would load something other than an image or send a form.
 */
export function sanitizeHtml(value: string): string {
  return purifier().sanitize(value, DOCUMENT_CONFIG) as string;
}
