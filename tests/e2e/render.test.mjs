// The document renderer in the real app: a rich document opened from the command line renders
// every kind of content, shows the images beside it, raw HTML runs nothing, and it looks right in
// a light and a dark theme (screenshots kept under <build>/e2e-artifacts/).
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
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

## Images

![png shot](img/shot.png) ![jpeg photo](./img/photo.jpg)

![svg drawing](../shared/drawing.svg "A drawing")

![gif absolute](ABSOLUTE_GIF) ![gif url](FILE_URL_GIF)

![missing picture](img/none.png) ![not an image](img/notes.png)

<p><img src="img/shot.png" alt="raw png" width="40"></p>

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

/** Real image files beside (and above) the document, drawn by ImageMagick. */
function writeImages(root) {
  const img = join(root, "doc", "img");
  const shared = join(root, "shared");
  mkdirSync(img, { recursive: true });
  mkdirSync(shared, { recursive: true });
  execFileSync("convert", ["-size", "120x60", "xc:#3b82f6", join(img, "shot.png")]);
  execFileSync("convert", ["-size", "90x60", "gradient:#f97316-#facc15", join(img, "photo.jpg")]);
  execFileSync("convert", ["-size", "48x48", "xc:#22c55e", join(shared, "dot.gif")]);
  writeFileSync(
    join(shared, "drawing.svg"),
    '<?xml version="1.0"?>\n<svg xmlns="http://www.w3.org/2000/svg" width="80" height="40"><rect width="80" height="40" rx="8" fill="#a855f7"/></svg>\n',
  );
  writeFileSync(join(img, "notes.png"), "# a Markdown file named like an image\n");
  return join(shared, "dot.gif");
}

before(async () => {
  const root = tempDir("vorn-render-");
  const gif = writeImages(root);
  file = join(root, "doc", "rich.md");
  writeFileSync(file, RICH.replace("ABSOLUTE_GIF", gif).replace("FILE_URL_GIF", "file://" + gif));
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

  it("renders the table's first row as its header and applies each column's alignment", async () => {
    const table = await app.execute(`
      const table = document.querySelector("article .table-scroll > table");
      const cell = (c) => [c.tagName, c.textContent.trim(), getComputedStyle(c).textAlign, getComputedStyle(c).fontWeight];
      return table && {
        head: [...table.querySelectorAll("thead tr")].map((tr) => [...tr.children].map(cell)),
        body: [...table.querySelectorAll("tbody tr")].map((tr) => [...tr.children].map(cell)),
        headBg: getComputedStyle(table.querySelector("th")).backgroundColor,
        muted: (() => { const p = document.createElement("p"); p.style.color = "hsl(var(--muted))"; document.body.appendChild(p); const c = getComputedStyle(p).color; p.remove(); return c; })(),
      };`);
    assert.ok(table, "no table in its scroll box");
    assert.deepEqual(table.head, [[["TH", "Name", "left", "600"], ["TH", "Kind", "center", "600"], ["TH", "Count", "right", "600"]]]);
    assert.deepEqual(table.body, [
      [["TD", "alpha", "left", "400"], ["TD", "one", "center", "400"], ["TD", "1", "right", "400"]],
      [["TD", "beta", "left", "400"], ["TD", "two", "center", "400"], ["TD", "2", "right", "400"]],
    ]);
    assert.equal(table.headBg, table.muted);
  });

  it("shows the images beside the document through the shell; a missing one is broken", async () => {
    const images = await app.execute(`
      const imgs = [...document.querySelectorAll("article img")];
      return Promise.all(imgs.map((img) => img.complete ? null : new Promise((r) => { img.onload = img.onerror = r; }))).then(() =>
        imgs.map((img) => ({ alt: img.alt, src: img.getAttribute("src"), width: img.naturalWidth, height: img.naturalHeight })));`);
    const route = (path) => "vorn://app/__image?path=" + encodeURIComponent(path);
    const dir = file.slice(0, file.lastIndexOf("/"));
    const root = dir.slice(0, dir.lastIndexOf("/"));
    const byAlt = Object.fromEntries(images.map((i) => [i.alt, i]));
    const expected = {
      "png shot": [route(dir + "/img/shot.png"), 120, 60],
      "jpeg photo": [route(dir + "/img/photo.jpg"), 90, 60],
      "svg drawing": [route(root + "/shared/drawing.svg"), 80, 40],
      "gif absolute": [route(root + "/shared/dot.gif"), 48, 48],
      "gif url": [route(root + "/shared/dot.gif"), 48, 48],
      "raw png": [route(dir + "/img/shot.png"), 120, 60],
      // Broken: nothing to show, and the page stays the app's (no error page).
      "missing picture": [route(dir + "/img/none.png"), 0, 0],
      "not an image": [route(dir + "/img/notes.png"), 0, 0],
      broken: [route(dir + "/missing.png"), 0, 0],
    };
    for (const [alt, [src, width, height]] of Object.entries(expected)) {
      assert.deepEqual(byAlt[alt] && [byAlt[alt].src, byAlt[alt].width, byAlt[alt].height], [src, width, height], alt);
    }
    assert.equal(await app.execute(`return location.href.startsWith("vorn://app/") && !!document.querySelector("article.markdown-content h1")`), true);
    // The route answers a plain status for what it refuses.
    const statuses = await app.execute(`
      const ask = (p) => fetch("vorn://app/__image?path=" + encodeURIComponent(p)).then((r) => [r.status, r.headers.get("content-type")], (e) => String(e));
      return Promise.all([ask(arguments[0] + "/img/shot.png"), ask(arguments[0] + "/img/none.png"), ask(arguments[0] + "/img/notes.png"), ask(arguments[0] + "/img")]);`, dir);
    assert.deepEqual(statuses, [[200, "image/png"], [404, "text/plain"], [415, "text/plain"], [403, "text/plain"]]);
    await app.execute(`document.getElementById("images").scrollIntoView(); return true;`);
    await app.screenshot("render-rich-images");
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

  it("keeps the reset's pseudo-element rule off the document's elements and on the window's", async () => {
    // Resolving ::before and ::after of every element of a long document cost much of its styling.
    const sizing = await app.execute(`
      const inside = document.querySelector("article.markdown-content .paragraph");
      const outside = document.querySelector("[data-testid=scroll-container]");
      return [getComputedStyle(inside, "::before").boxSizing, getComputedStyle(outside, "::before").boxSizing, getComputedStyle(inside).boxSizing];`);
    assert.deepEqual(sizing, ["content-box", "border-box", "border-box"]);
  });

  it("has no rule that tests a position on every element of the page", async () => {
    // A rule whose own (rightmost) part is only a position (":last-child", ":not(:first-child)")
    // is tried on every element and marks every parent as depending on its children's order:
    // adding any element to the body (a diagram's measuring box) then restyles the whole page.
    const offenders = await app.execute(String.raw`
      const split = (text, at) => { const out = []; let depth = 0, cur = "";
        for (const ch of text) { if (ch === "(") depth++; if (ch === ")") depth--;
          if (depth === 0 && at.includes(ch)) { out.push(cur); cur = ""; } else cur += ch; }
        out.push(cur); return out.map((x) => x.trim()).filter(Boolean); };
      const bad = [];
      const walk = (rules) => { for (const r of rules) {
        if (r.selectorText) for (const sel of split(r.selectorText, ",")) {
          const own = split(sel.replace(/^:where\((.*)\)$/, "$1").replace(/\s*([>+~])\s*/g, " "), " ").pop();
          const positional = /:(first|last|only|nth)-/.test(own);
          const keyed = /^[a-zA-Z]|[.#[]/.test(own.replace(/:[a-z-]+\([^)]*\)/g, ""));
          if (positional && !keyed) bad.push(sel);
        }
        if (r.cssRules && !(r instanceof CSSMediaRule && !matchMedia(r.conditionText || r.media.mediaText).matches)) walk(r.cssRules);
      } };
      for (const sheet of document.styleSheets) walk(sheet.cssRules);
      return bad;`);
    assert.deepEqual(offenders, []);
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
