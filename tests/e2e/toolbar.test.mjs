// The document toolbar in the real app: its statistics are the parser's, "Copy all code" puts
// the fences on the X clipboard, and "Export to HTML" writes one standalone file through the
// save dialog, which a fresh web view with scripts off shows complete: text, tables, a formula
// and a diagram, also from the part of a long document that was never drawn on screen.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { startApp, tempDir } from "./lib/harness.mjs";
import { screenshot } from "./page-lib.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const FILLER = 600; // top-level blocks enough for the renderer's run boxes
const LAST = "Last words of the rich document.";

const RICH =
  String.raw`# Rich document

![A local picture](pics/dot.png)

Intro paragraph with **bold**, *italic*, ` +
  "`inline code`" +
  String.raw` and a [link](https://example.org).

| Name | Kind | Count |
|:-----|:----:|------:|
| alpha | one | 1 |
| beta | two | 2 |

- [ ] open the file
- [x] read it

` +
  "```typescript\nexport const answer: number = 42;\n```\n\n" +
  "> A quote with a block inside:\n>\n> ```\n> plain fenced\n> ```\n\n" +
  Array.from({ length: FILLER }, (_, i) => `Filler paragraph ${i + 1} of the long middle.`).join("\n\n") +
  String.raw`

## Late math

$$
\int_0^1 x^2\,dx = \frac{1}{3}
$$

## Late diagram

` +
  "```mermaid\ngraph TD\n  A[Open] --> B{Parsed?}\n  B -->|yes| C[Render]\n  B -->|no| D[Error]\n```\n\n" +
  LAST +
  "\n";

let app;
let dir;
let file;
let stats;

async function clickAt(selector) {
  const spot = await app.execute(
    `const r = document.querySelector(arguments[0]).getBoundingClientRect();
     return { x: r.left + r.width / 2, y: r.top + r.height / 2, inner: window.innerHeight };`,
    selector,
  );
  const { height } = app.geometry();
  // The web view sits below the window's menu bar.
  const top = height - spot.inner;
  app.xdotool("mousemove", "--window", app.windowId(), Math.round(spot.x), Math.round(top + spot.y));
  app.xdotool("click", "1");
}

function clipboard() {
  return execFileSync("xclip", ["-selection", "clipboard", "-o"], {
    env: { ...process.env, DISPLAY: app.display },
    timeout: 5000,
  }).toString();
}

async function waitForDialog() {
  for (let i = 0; i < 100; i++) {
    const ids = app.otherWindows();
    if (ids.length) return ids[ids.length - 1];
    await sleep(100);
  }
  throw new Error("no dialog appeared");
}

before(async () => {
  dir = tempDir("vorn-toolbar-");
  file = join(dir, "rich.md");
  writeFileSync(file, RICH);
  mkdirSync(join(dir, "pics"));
  execFileSync("convert", ["-size", "40x30", "xc:#2563eb", join(dir, "pics", "dot.png")]);
  app = await startApp({ args: [file] });
  await app.waitFor(`return !!document.querySelector(".document-stats")`, { timeout: 20000 });
  stats = (await app.invoke("parse_markdown", { path: file })).value.stats;
});

after(async () => {
  await app?.stop();
});

describe("the document toolbar", () => {
  it("shows the parser's statistics as the row formats them", async () => {
    const row = await app.execute(
      `return [...document.querySelectorAll(".document-stats > span[title]")].map((s) => [s.title, s.textContent]);`,
    );
    const words = stats.word_count >= 1000 ? `${(stats.word_count / 1000).toFixed(1)}k` : String(stats.word_count);
    const want = [
      ["Reading time", `${stats.reading_time_mins} min read`],
      ["Word count", `${words} words`],
      ["Code blocks", String(stats.code_block_count)],
      ["Headings", String(stats.heading_count)],
      ["Images", String(stats.image_count)],
      ["Links", String(stats.link_count)],
      ["Tables", String(stats.table_count)],
    ];
    assert.equal(stats.code_block_count, 3);
    assert.equal(stats.image_count, 1);
    assert.deepEqual(row, want);
    screenshot(app, "toolbar-row");
  });

  it("copies every code block and the diagram as fences onto the clipboard", async () => {
    await clickAt('button[title="Copy all code blocks"]');
    await app.waitFor(`return !!document.querySelector('[data-testid="copy-all-done"]')`, { timeout: 5000 });
    assert.equal(
      clipboard(),
      "```typescript\nexport const answer: number = 42;\n```\n\n" +
        "```\nplain fenced\n```\n\n" +
        "```mermaid\ngraph TD\n  A[Open] --> B{Parsed?}\n  B -->|yes| C[Render]\n  B -->|no| D[Error]\n```",
    );
    // The mark goes again after its 2 s.
    await app.waitFor(`return !document.querySelector('[data-testid="copy-all-done"]')`, { timeout: 6000 });
  });

  it("File › Export to HTML suggests the document's name, and exports collapsed blocks collapsed", async () => {
    // The save dialog starts in the app's working folder; a name of its own keeps runs apart.
    const name = `vorn-e2e-export-${process.pid}`;
    const source = join(dir, `${name}.md`);
    writeFileSync(source, "# Collapsed\n\n```js\nconst one = 1;\nconst two = 2;\n```\n\n```mermaid\ngraph TD\n  A --> B\n```\n");
    const saved = join(process.cwd(), `${name}.html`);
    const other = await startApp({ args: [source] });
    try {
      await other.waitFor(`return !!document.querySelector(".mermaid-diagram svg")`, { timeout: 20000 });
      await other.execute(`document.querySelector('button[title="Collapse all code blocks"]').click(); return true;`);
      await other.waitFor(`return !!document.querySelector(".code-block-preview") && !!document.querySelector(".mermaid-preview")`);
      await other.key("ctrl+shift+e");
      let dialog;
      for (let i = 0; i < 100 && !dialog; i++) {
        await sleep(100);
        // The other app's window shares the display: the dialog is the window not named Vorn.
        dialog = other.otherWindows().find((id) => other.tryXdotool("getwindowname", id) !== "Vorn");
      }
      assert.ok(dialog, "no save dialog");
      await sleep(500);
      other.xdotool("windowfocus", "--sync", dialog);
      other.xdotool("key", "Return");
      for (let i = 0; i < 100 && !existsSync(saved); i++) await sleep(100);
      assert.ok(existsSync(saved), `not saved as ${saved}`);
      const html = readFileSync(saved, "utf8");
      assert.match(html, new RegExp(`<title>${name}</title>`));
      assert.match(html, /<span class="code-block-lines">2 lines<\/span>/);
      assert.match(html, /const one = 1;\.\.\./);
      assert.match(html, /Click to expand diagram/);
      assert.ok(!html.includes("<button"));
    } finally {
      execFileSync("rm", ["-f", saved]);
      await other.stop();
    }
  });

  it("exports through the save dialog to one standalone file", async () => {
    const target = join(dir, "exported.html");
    // While the viewer shows the top, the long middle's runs are skipped off screen.
    const skipped = await app.execute(
      `return [...document.querySelectorAll(".markdown-run")].filter((r) => r.style.contentVisibility === "auto").length`,
    );
    assert.ok(skipped > 1, "the document is not drawn in run boxes");
    await app.execute(`document.querySelector('button[title="Export document"]').click(); return true;`);
    await app.waitFor(`return !!document.querySelector('[role="menu"]')`);
    await app.execute(
      `[...document.querySelectorAll('[role="menuitem"]')].find((b) => b.textContent === "Export to HTML").click(); return true;`,
    );
    const dialog = await waitForDialog();
    app.xdotool("windowfocus", "--sync", dialog);
    await sleep(300);
    const suggested = app.tryXdotool("getwindowname", dialog);
    app.xdotool("key", "ctrl+a");
    app.xdotool("type", "--delay", "5", target);
    await sleep(200);
    app.xdotool("key", "Return");
    for (let i = 0; i < 100 && !existsSync(target); i++) await sleep(100);
    assert.ok(existsSync(target), `nothing written (dialog "${suggested}")`);

    const html = readFileSync(target, "utf8");
    writeFileSync(join(process.env.VORN_BUILD || "build", "e2e-artifacts", "toolbar-export.html"), html);
    assert.ok(html.startsWith('<!DOCTYPE html>\n<html lang="en">\n<head>\n  <meta charset="UTF-8">\n'));
    assert.match(html, /<title>rich<\/title>/);
    assert.ok(html.endsWith("</article>\n  </article>\n</body>\n</html>"));
    for (const absent of ["<script", "<button", "content-visibility", "contain-intrinsic-size", "vorn://"])
      assert.ok(!html.includes(absent), `the file holds ${absent}`);

    const viewerBinary = join(tempDir("vorn-viewer-"), "viewer");
    const flags = execFileSync("pkg-config", ["--cflags", "--libs", "webkit2gtk-4.1", "gtk+-3.0"]).toString().trim().split(/\s+/);
    execFileSync("cc", ["-o", viewerBinary, join(import.meta.dirname, "toolbar-viewer.c"), ...flags]);
    const viewer = await startApp({ binary: viewerBinary, args: [pathToFileURL(target).href] });
    try {
      await viewer.waitFor(`return document.readyState === "complete" && !!document.querySelector("article")`, { timeout: 20000 });
      const seen = await viewer.execute(`
        const article = document.querySelector("article.markdown-content article.markdown-content");
        const rows = [...article.querySelectorAll("table tr")].map((tr) => [...tr.children].map((c) => c.textContent.trim()));
        const paragraphs = [...article.querySelectorAll(".paragraph")].map((p) => p.textContent);
        const svg = article.querySelector(".mermaid-container .mermaid-diagram svg");
        return {
          heading: article.querySelector("h1").textContent,
          rows,
          filler: paragraphs.filter((t) => /^Filler paragraph \\d+ of the long middle\\.$/.test(t)).length,
          last: paragraphs[paragraphs.length - 1],
          formula: (() => {
            // Drawn once, from its MathML copy: the typesetter's drawing needs its own stylesheet.
            const math = article.querySelector(".math-display math");
            const drawn = article.querySelector(".math-display .katex-html");
            return !!math && !!drawn && math.getBoundingClientRect().height > 10 && getComputedStyle(drawn).display === "none";
          })(),
          tex: article.querySelector(".math-display annotation")?.textContent ?? null,
          diagramNodes: svg ? svg.querySelectorAll(".node").length : 0,
          diagramText: svg ? svg.textContent : "",
          diagramWidth: svg ? Math.round(svg.getBoundingClientRect().width) : 0,
          buttons: document.querySelectorAll("button").length,
          scripts: document.querySelectorAll("script").length,
          label: article.querySelector(".code-block-language")?.textContent ?? null,
          highlighted: !!article.querySelector("pre.shiki span[style]"),
          bodyWidth: getComputedStyle(document.body).maxWidth,
          runs: document.querySelectorAll(".markdown-run").length,
          image: (() => {
            const img = article.querySelector("img");
            return img && { src: img.getAttribute("src"), width: img.naturalWidth };
          })(),
          gap: (() => {
            const [a, b] = [...article.querySelectorAll(".paragraph")].filter((p) => p.textContent.startsWith("Filler"));
            return a && b ? Math.round(b.getBoundingClientRect().top - a.getBoundingClientRect().bottom) : 0;
          })(),
        };`);
      await viewer.screenshot("toolbar-export-viewer");
      await viewer.execute(`document.querySelector(".math-display").scrollIntoView(); return true;`);
      await viewer.screenshot("toolbar-export-viewer-end");
      assert.equal(seen.heading, "Rich document");
      assert.deepEqual(seen.rows, [
        ["Name", "Kind", "Count"],
        ["alpha", "one", "1"],
        ["beta", "two", "2"],
      ]);
      assert.equal(seen.filler, FILLER);
      assert.equal(seen.last, LAST);
      assert.equal(seen.formula, true);
      assert.match(seen.tex, /\\int_0\^1/);
      assert.ok(seen.diagramNodes >= 4, JSON.stringify(seen));
      assert.match(seen.diagramText, /Parsed\?/);
      assert.ok(seen.diagramWidth > 50, JSON.stringify(seen));
      assert.equal(seen.buttons, 0);
      assert.equal(seen.scripts, 0);
      assert.equal(seen.label, "typescript");
      assert.equal(seen.highlighted, true);
      assert.equal(seen.bodyWidth, "800px");
      assert.equal(seen.runs, 0);
      // A local picture is addressed as its file, which a browser on this machine loads.
      assert.deepEqual(seen.image, { src: pathToFileURL(join(dir, "pics", "dot.png")).href, width: 40 });
      assert.equal(seen.gap, 16, "paragraphs stand 1em apart");
    } finally {
      await viewer.stop();
    }
  });
});
