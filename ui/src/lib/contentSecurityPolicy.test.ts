import { createHash } from "node:crypto";
import { describe, expect, it } from "vitest";
import { contentSecurityPolicy, withContentSecurityPolicy } from "./contentSecurityPolicy";
import bootstrapSource from "./themeBootstrap.js?raw";

function directives(policy: string): Map<string, string[]> {
  return new Map(policy.split(";").map((d) => d.trim().split(/\s+/)).map(([name, ...values]) => [name, values]));
}

describe("the page's content security policy", () => {
  const bootstrap = bootstrapSource.trim();
  const page = `<!doctype html>\n<html>\n  <head>\n    <meta charset="UTF-8" />\n    <script>${bootstrap}</script>\n` +
    `    <script type="module" crossorigin src="/assets/index-abc.js"></script>\n  </head>\n  <body></body>\n</html>`;

  it("allows the inline bootstrap by the digest of exactly its text, and no other inline script", () => {
    const html = withContentSecurityPolicy(page);
    const policy = /http-equiv="Content-Security-Policy" content="([^"]*)"/.exec(html)![1];
    const script = directives(policy).get("script-src")!;
    const digest = createHash("sha256").update(bootstrap).digest("base64");
    expect(script).toEqual(["'self'", `'sha256-${digest}'`, "'wasm-unsafe-eval'"]);
    expect(script).not.toContain("'unsafe-inline'");
    expect(script).not.toContain("'unsafe-eval'");
  });

  it("comes right after the charset, before any script", () => {
    const html = withContentSecurityPolicy(page);
    const at = html.indexOf("Content-Security-Policy");
    expect(at).toBeGreaterThan(html.indexOf("charset"));
    expect(at).toBeLessThan(html.indexOf("<script"));
    expect(at).toBeLessThan(1024);
  });

  it("lets documents show images and load nothing else", () => {
    const d = directives(contentSecurityPolicy([]));
    expect(d.get("img-src")).toEqual(["'self'", "http:", "https:", "data:", "blob:"]);
    for (const name of ["media-src", "object-src", "frame-src", "form-action", "base-uri"]) expect(d.get(name)).toEqual(["'none'"]);
    for (const name of ["default-src", "font-src", "connect-src"]) expect(d.get(name)).toEqual(["'self'"]);
    expect(d.get("style-src")).toEqual(["'self'", "'unsafe-inline'"]);
    expect(d.get("worker-src")).toEqual(["'self'", "blob:"]);
  });
});
