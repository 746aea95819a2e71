// The document renderer in the real app: a rich document opened from the command line renders
// every kind of content, raw HTML runs nothing, and it looks right in a light and a dark theme
// (screenshots kept under <build>/e2e-artifacts/).
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { startApp, tempDir } from "./lib/harness.mjs";

const RICH = String.raw`# Rich document

Intro paragraph with **bold**, *italic*, ~~struck~~, ` + "`inline code`" + String.raw`, a [link](https://example.org) and
a [jump to the table](#a-table).[^1]

Inline math $E = mc^2$ sits in the text.

## A table

| Name | Kind | Count |
|:-----|:----:|------:|
| alpha | one | 1 |
| beta | two | 2 |

## Tasks

- [ ] open the file
- [x] read it
- plain item

## Math

$$
\int_0^1 x^2\,dx = \frac{1}{3}
$$

A **bold** word, a [math link](https://example.org/math) and $x_1^2$ share one paragraph.

$$
\begin{pmatrix} a & b \\ c & d \end{pmatrix}
$$

## Code

` + "```typescript" + String.raw`
// a comment
export function greet(name: string): string {
  return ` + "`Hello, ${name}!`" + String.raw`;
}
` + "```" + String.raw`

## Diagram

` + "```mermaid" + String.raw`
graph TD
  A[Open] --> B{Parsed?}
  B -->|yes| C[Render]
  B -->|no| D[Error]
` + "```" + String.raw`

## Raw HTML

<div class="raw-block"><script>window.__vornPwned = 1;</script><b>kept bold</b></div>

<img src="missing.png" onerror="window.__vornPwned2 = 1" alt="broken">

<a href="javascript:window.__vornPwned3=1">script link</a>

> A quote to end with.

` + Array.from({ length: 40 }, (_, i) => `Filler paragraph ${i} so that the page scrolls.`).join("\n\n") + String.raw`

[^1]: The footnote text.
`;

let app;
let file;

const SETTLED = `return performance.getEntriesByName("vorn:document-settled").length > 0`;

before(async () => {
  const dir = tempDir("vorn-render-");
  file = join(dir, "rich.md");
  writeFileSync(file, RICH);
  app = await startApp({ args: [file] });
  await app.waitFor(`return !!document.querySelector("article.markdown-content h1")`, { timeout: 20000 });
  await app.waitFor(SETTLED, { timeout: 30000 });
});

after(async () => {
  await app?.stop();
});

describe("rendering a rich document", () => {
  it("gives headings their ids", async () => {
    const ids = await app.execute(`return [...document.querySelectorAll("article.markdown-content h1, article.markdown-content h2")].map((h) => h.tagName + "#" + h.id)`);
    assert.ok(ids.includes("H1#rich-document"), JSON.stringify(ids));
    assert.ok(ids.includes("H2#a-table"), JSON.stringify(ids));
  });

  it("renders the table with every row in td cells", async () => {
    const rows = await app.execute(`return [...document.querySelectorAll("article table tbody tr")].map((tr) => [...tr.children].map((c) => c.tagName + ":" + c.textContent.trim()))`);
    assert.deepEqual(rows, [
      ["TD:Name", "TD:Kind", "TD:Count"],
      ["TD:alpha", "TD:one", "TD:1"],
      ["TD:beta", "TD:two", "TD:2"],
    ]);
  });

  it("renders task items with read-only checkboxes", async () => {
    const items = await app.execute(`
      const out = [];
      for (const li of document.querySelectorAll("article li")) {
        const box = li.querySelector(":scope > input[type=checkbox]");
        out.push([li.className, box ? box.checked : null, li.textContent.trim()]);
      }
      const first = document.querySelector("article li.task-list-item input");
      first.click();
      out.push(first.checked);
      return out;`);
    assert.deepEqual(items, [
      ["task-list-item", false, "open the file"],
      ["task-list-item", true, "read it"],
      ["", null, "plain item"],
      false,
    ]);
  });

  it("typesets inline and display math with KaTeX and its fonts", async () => {
    const math = await app.execute(`
      return document.fonts.ready.then(() => ({
        inline: !!document.querySelector(".math-inline .katex .katex-html"),
        display: !!document.querySelector(".math-display .katex-display"),
        mathml: document.querySelector(".math-display annotation")?.textContent ?? null,
        font: document.fonts.check("16px KaTeX_Main"),
      }));`);
    assert.equal(math.inline, true);
    assert.equal(math.display, true);
    assert.match(math.mathml, /\\int_0\^1/);
    assert.equal(math.font, true);
  });

  it("keeps bold, link and math of one paragraph, and both rows of a matrix", async () => {
    const found = await app.execute(`
      const p = [...document.querySelectorAll("article .paragraph")].find((el) => el.textContent.includes("share one paragraph"));
      const matrix = [...document.querySelectorAll(".math-display")].find((el) => /pmatrix/.test(el.querySelector("annotation")?.textContent ?? ""));
      return {
        bold: p?.querySelector("strong")?.textContent ?? null,
        link: p?.querySelector("a")?.getAttribute("href") ?? null,
        math: p?.querySelector(".math-inline annotation")?.textContent ?? null,
        raw: /\\*\\*|\\]\\(/.test(p?.textContent ?? ""),
        rows: matrix ? matrix.querySelectorAll(".katex-mathml mtr").length : -1,
        tex: matrix?.querySelector("annotation")?.textContent ?? null,
      };`);
    assert.equal(found.bold, "bold");
    assert.equal(found.link, "https://example.org/math");
    assert.equal(found.math, "x_1^2");
    assert.equal(found.raw, false);
    assert.equal(found.rows, 2, JSON.stringify(found));
    assert.match(found.tex, /a & b \\\\ c & d/);
  });

  it("draws the diagram as SVG", async () => {
    const diagram = await app.execute(`
      const svg = document.querySelector(".mermaid-container .mermaid-diagram svg");
      return svg && { nodes: svg.querySelectorAll(".node").length, label: document.querySelector(".mermaid-kind")?.textContent };`);
    assert.ok(diagram, "no diagram SVG");
    assert.ok(diagram.nodes >= 4, JSON.stringify(diagram));
    assert.equal(diagram.label, "mermaid (graph)");
  });

  it("highlights code in the light theme's colours", async () => {
    const code = await app.execute(`
      const pre = document.querySelector(".code-block-highlighted pre.shiki");
      const spans = pre ? [...pre.querySelectorAll(".line span")] : [];
      return pre && {
        cls: pre.className,
        bg: getComputedStyle(pre).backgroundColor,
        colours: new Set(spans.map((s) => getComputedStyle(s).color)).size,
        label: document.querySelector(".code-block-language")?.textContent,
      };`);
    assert.ok(code, "no highlighted block");
    assert.match(code.cls, /github-light/);
    assert.equal(code.bg, "rgb(255, 255, 255)");
    assert.ok(code.colours >= 3, JSON.stringify(code));
    assert.equal(code.label, "typescript");
  });

  it("sanitises raw HTML: scripts and handlers run nothing", async () => {
    const html = await app.execute(`
      const article = document.querySelector("article.markdown-content");
      return {
        pwned: [window.__vornPwned, window.__vornPwned2, window.__vornPwned3].map(String),
        scripts: article.querySelectorAll("script").length,
        handlers: article.querySelectorAll("[onerror], [onclick]").length,
        jsLinks: [...article.querySelectorAll("a")].filter((a) => /^javascript:/i.test(a.getAttribute("href") || "")).length,
        kept: article.querySelector(".raw-block b")?.textContent ?? null,
        wrapper: article.querySelector(".raw-block")?.parentElement?.tagName ?? null,
      };`);
    assert.deepEqual(html.pwned, ["undefined", "undefined", "undefined"]);
    assert.equal(html.scripts, 0);
    assert.equal(html.handlers, 0);
    assert.equal(html.jsLinks, 0);
    assert.equal(html.kept, "kept bold");
    assert.equal(html.wrapper, "DIV");
  });

  it("an in-document link announces the jump and lands the heading 20px below the top", async () => {
    const result = await app.execute(`
      return new Promise((resolve) => {
        let announced = false;
        window.addEventListener("vorn:before-navigate", () => (announced = true), { once: true });
        const link = [...document.querySelectorAll("article a")].find((a) => a.getAttribute("href") === "#a-table");
        link.click();
        const target = document.getElementById("a-table");
        let container = target.parentElement;
        while (container && !(container.scrollHeight > container.clientHeight)) container = container.parentElement;
        setTimeout(() => resolve({
          announced,
          offset: Math.round(target.getBoundingClientRect().top - container.getBoundingClientRect().top),
        }), 1500);
      });`);
    assert.equal(result.announced, true);
    assert.ok(Math.abs(result.offset - 20) <= 1, JSON.stringify(result));
  });

  it("a footnote reference scrolls to its definition", async () => {
    const result = await app.execute(`
      return new Promise((resolve) => {
        document.querySelector(".markdown-content h1").scrollIntoView();
        document.querySelector('article sup a[href="#fn-1"]').click();
        setTimeout(() => {
          const def = document.getElementById("fn-1");
          const box = def.getBoundingClientRect();
          resolve({ cls: def.className, text: def.textContent, visible: box.top >= 0 && box.bottom <= window.innerHeight });
        }, 1500);
      });`);
    assert.equal(result.cls, "footnote");
    assert.match(result.text, /^1The footnote text\./);
    // Definitions stand at the end of the document, so it is scrolled into view at the bottom.
    assert.equal(result.visible, true, JSON.stringify(result));
  });

  it("looks right in a light and a dark theme", async () => {
    const shoot = async (name) => {
      // Let the viewer's own scroll restore (100 ms after a document shows) pass first.
      await new Promise((r) => setTimeout(r, 400));
      await app.execute(`document.querySelector(".markdown-content h1").scrollIntoView(); return document.fonts.ready.then(() => true);`);
      await app.screenshot(name);
      await app.execute(`document.getElementById("math").scrollIntoView(); return true;`);
      await app.screenshot(name + "-blocks");
    };
    await shoot("render-rich-light");
    // Choose a dark theme and reload: the session brings the document back.
    await app.execute(`localStorage.setItem("vorn-theme", "github-dark"); location.reload(); return true;`);
    await app.waitFor(`return document.documentElement.classList.contains("dark") && !!document.querySelector("article .mermaid-diagram svg")`, { timeout: 30000 });
    await app.waitFor(SETTLED, { timeout: 30000 });
    const code = await app.execute(`
      const pre = document.querySelector(".code-block-highlighted pre.shiki");
      return pre && { cls: pre.className, bg: getComputedStyle(pre).backgroundColor };`);
    assert.match(code.cls, /github-dark/);
    assert.equal(code.bg, "rgb(36, 41, 46)");
    await shoot("render-rich-dark");
  });
});
