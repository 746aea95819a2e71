import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";

const root = process.cwd();
const html = readFileSync(`${root}/index.html`, "utf8");

describe("index.html", () => {
  it("carries the head in the order the shell expects, with the theme bootstrap before the page script", () => {
    const order = [
      '<meta charset="UTF-8" />',
      '<link rel="icon" type="image/svg+xml" href="/favicon.svg" />',
      '<meta name="viewport" content="width=device-width, initial-scale=1.0" />',
      "<title>VORN - Vellumor</title>",
      "<!-- theme-bootstrap -->",
      '<script type="module" src="/src/main.tsx"></script>',
    ].map((part) => html.indexOf(part));
    expect(order.every((i) => i >= 0)).toBe(true);
    expect([...order].sort((a, b) => a - b)).toEqual(order);
    expect(html).toMatch(/^<!doctype html>\s*<html lang="en">/);
    expect(html).toMatch(/<body>\s*<div id="root"><\/div>\s*<\/body>/);
  });

  it("has its favicon and artwork in the public files", () => {
    for (const name of ["favicon.svg", "vorn-icon.svg"]) {
      const svg = readFileSync(`${root}/public/${name}`, "utf8");
      expect(svg).toContain('fill="#1a1a1a"');
      expect(svg).toContain('width="1024"');
    }
  });
});
