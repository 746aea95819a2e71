// The page's Content-Security-Policy, written into the built page at build time.
//
// Only the page's own files run as scripts, with the inline theme bootstrap allowed by its
// digest and WebAssembly compiled for the highlighter; the highlighter's worker comes from the
// page's files too. A document's content may show images (local ones through the shell's image
// route, remote ones over http and https) and load nothing else: no media, frames, objects,
// fonts or style sheets of its own, no fetch, XHR or WebSocket, and no form can be sent.
import { createHash } from "node:crypto";

export function scriptDigest(source: string): string {
  return `'sha256-${createHash("sha256").update(source, "utf8").digest("base64")}'`;
}

export function contentSecurityPolicy(inlineScripts: readonly string[]): string {
  return [
    "default-src 'self'",
    ["script-src 'self'", ...inlineScripts.map(scriptDigest), "'wasm-unsafe-eval'"].join(" "),
    // React, KaTeX and the diagrams set inline styles; style sheets come only from the page.
    "style-src 'self' 'unsafe-inline'",
    "img-src 'self' http: https: data: blob:",
    "font-src 'self'",
    "connect-src 'self'",
    "worker-src 'self' blob:",
    "media-src 'none'",
    "object-src 'none'",
    "frame-src 'none'",
    "form-action 'none'",
    "base-uri 'none'",
  ].join("; ");
}

// Classic inline scripts (no attributes), exactly as the page carries them.
const INLINE_SCRIPT = /<script>([\s\S]*?)<\/script>/g;

const CHARSET = /<meta charset="[^"]*"\s*\/?>/i;

/** The page with its policy in its head, before any script or style sheet. */
export function withContentSecurityPolicy(html: string): string {
  const inline = [...html.matchAll(INLINE_SCRIPT)].map((m) => m[1]);
  const meta = `<meta http-equiv="Content-Security-Policy" content="${contentSecurityPolicy(inline)}" />`;
  const charset = CHARSET.exec(html);
  if (charset) return html.replace(charset[0], `${charset[0]}\n    ${meta}`);
  if (!html.includes("<head>")) throw new Error("the page has no <head> to carry its policy");
  return html.replace("<head>", `<head>\n    ${meta}`);
}
