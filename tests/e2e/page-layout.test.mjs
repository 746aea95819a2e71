// How a document is laid out in the real app: a wide table scrolls in its own box, the zoom
// scales every size of the article, task items keep their checkbox on the first line, long words
// wrap while code keeps its own scroll, and buttons show the pointer cursor.
import { after, before, describe, it, test } from "node:test";
import assert from "node:assert/strict";
import { newDirs, startApp } from "./lib/harness.mjs";
import { markdownFiles, pressKeys, screenshot } from "./page-lib.mjs";

const WIDE_ROW = (cell) => "| " + Array.from({ length: 14 }, (_, i) => `${cell} ${i} wide-column-content`).join(" | ") + " |";

const DOC = `# Layout

Body text with \`inline code\` and a [link](https://example.org).

## Second level

### Third level

> A quote.

- [ ] a task with x^2^ and **bold** text that runs long enough to wrap onto a second line when the window is narrow enough for it, and then some more words
  - nested one
  - nested two
- [x] done

1. [ ] numbered task

   with a second paragraph

| A | B |
|---|--:|
| one | two |

${WIDE_ROW("head")}
${"|---".repeat(14)}|
${WIDE_ROW("cell")}

Long word: ${"Pneumonoultramicroscopic".repeat(12)} and a URL https://example.org/${"very-long-path-segment/".repeat(12)}end.

\`\`\`
${"const aVeryLongLineOfCode = ".repeat(12)}1;
\`\`\`

Inline $x^2$ math.

\`\`\`mermaid
graph LR
  A --> B
\`\`\`
`;

let app;

/** Sizes of the article's parts, in CSS pixels, as laid out now. */
const MEASURE = `
  const a = document.querySelector("article.markdown-content");
  const px = (el, prop) => el ? Math.round(parseFloat(getComputedStyle(el)[prop]) * 100) / 100 : null;
  const h1 = a.querySelector("h1"), h2 = a.querySelector("h2"), h3 = a.querySelector("h3");
  const code = a.querySelector(".paragraph code");
  const pre = a.querySelector(".code-block-container pre");
  const preCode = pre && pre.querySelector("code");
  const td = a.querySelector("td"), th = a.querySelector("th");
  const box = a.querySelector(".task-list-item input");
  return {
    article: px(a, "fontSize"),
    h1: px(h1, "fontSize"), h1Top: px(h1, "marginTop"), h1Line: px(h1, "lineHeight"), h1Pad: px(h1, "paddingBottom"),
    h2: px(h2, "fontSize"), h2Top: px(h2, "marginTop"),
    h3: px(h3, "fontSize"),
    code: px(code, "fontSize"), codePadX: px(code, "paddingLeft"),
    preCode: px(preCode, "fontSize"), prePadTop: px(pre, "paddingTop"),
    td: px(td, "fontSize"), tdPadX: px(td, "paddingLeft"), th: px(th, "fontSize"),
    quotePad: px(a.querySelector("blockquote"), "paddingLeft"),
    listPad: px(a.querySelector("ul"), "paddingLeft"),
    checkbox: box ? Math.round(box.getBoundingClientRect().width * 100) / 100 : null,
    katex: px(a.querySelector(".math-inline .katex"), "fontSize"),
    paragraphGap: px(a.querySelector(".paragraph"), "marginTop"),
    diagram: Math.round(a.querySelector(".mermaid-diagram svg").getBoundingClientRect().width * 100) / 100,
  };`;

before(async () => {
  const files = markdownFiles({ "layout.md": DOC });
  app = await startApp({ args: [files.path("layout.md")] });
  await app.waitFor(`return !!document.querySelector("article .math-inline .katex") && !!document.querySelector("article .code-block-container pre") && !!document.querySelector("article .mermaid-diagram svg")`, {
    timeout: 30000,
  });
});

after(async () => {
  await app?.stop();
});

describe("document layout", () => {
  it("a wide table scrolls inside its own box, never the page", async () => {
    const r = await app.execute(`
      const boxes = [...document.querySelectorAll("article .table-scroll")];
      const scroller = document.querySelector('[data-testid="scroll-container"]');
      return {
        boxes: boxes.map((b) => ({ overflow: getComputedStyle(b).overflowX, wider: b.scrollWidth > b.clientWidth + 1 })),
        narrowFills: boxes[0].querySelector("table").offsetWidth === boxes[0].clientWidth,
        page: scroller.scrollWidth - scroller.clientWidth,
      };`);
    assert.deepEqual(r.boxes, [
      { overflow: "auto", wider: false },
      { overflow: "auto", wider: true },
    ]);
    assert.equal(r.narrowFills, true, "a narrow table still takes the full width");
    assert.equal(r.page, 0, "the page itself does not scroll sideways");
    await app.execute(`document.querySelectorAll("article .table-scroll")[1].scrollIntoView({ block: "center" }); return true;`);
    screenshot(app, "layout-wide-table");
  });

  it("long words and URLs wrap; a long code line scrolls inside its block", async () => {
    const r = await app.execute(`
      const scroller = document.querySelector('[data-testid="scroll-container"]');
      const long = [...document.querySelectorAll("article .paragraph")].find((p) => p.textContent.startsWith("Long word"));
      const article = document.querySelector("article");
      const pre = document.querySelector("article .code-block-container pre");
      return {
        page: scroller.scrollWidth - scroller.clientWidth,
        inside: long.getBoundingClientRect().right <= article.getBoundingClientRect().right + 0.5 && long.scrollWidth <= long.clientWidth,
        lines: Math.round(long.getBoundingClientRect().height / parseFloat(getComputedStyle(long).lineHeight)),
        codeScrolls: pre.scrollWidth > pre.clientWidth && getComputedStyle(pre).overflowX === "auto",
      };`);
    assert.equal(r.page, 0);
    assert.equal(r.inside, true);
    assert.ok(r.lines >= 3, JSON.stringify(r));
    assert.equal(r.codeScrolls, true);
  });

  it("a task item keeps its checkbox on the first line, its text inline, nested lists below", async () => {
    const r = await app.execute(`
      const items = [...document.querySelectorAll("article li.task-list-item")];
      const first = items[0];
      const box = first.querySelector(":scope > input").getBoundingClientRect();
      const range = document.createRange();
      range.selectNodeContents(first.querySelector(":scope > input").nextSibling);
      const lineRects = [...range.getClientRects()];
      const firstLine = lineRects[0];
      const sup = first.querySelector("sup").getBoundingClientRect();
      const strong = first.querySelector("strong").getBoundingClientRect();
      const nested = first.querySelector(":scope > ul > li").getBoundingClientRect();
      const textBottom = Math.max(...[...first.childNodes].filter((n) => n.nodeName !== "UL").map((n) => {
        const r = document.createRange(); r.selectNode(n); return r.getBoundingClientRect().bottom; }));
      // The numbered task with two paragraphs: its first paragraph shares the checkbox's line.
      const second = items[2];
      const box2 = second.querySelector(":scope > input").getBoundingClientRect();
      const para2 = second.querySelector(":scope > .paragraph").getClientRects()[0];
      return {
        display: getComputedStyle(first).display,
        boxBeforeText: box.right <= firstLine.left + 1,
        boxOnFirstLine: box.top >= firstLine.top - 2 && box.bottom <= firstLine.bottom + 2,
        supOnALine: sup.top >= firstLine.top - 4 && sup.bottom <= strong.bottom + 4,
        wraps: lineRects.length > 0 && first.getBoundingClientRect().height > 2 * firstLine.height,
        nestedBelow: nested.top >= textBottom - 1 && nested.left > box.left,
        secondOnBoxLine: Math.abs((box2.top + box2.bottom) / 2 - (para2.top + para2.bottom) / 2) < para2.height / 2,
      };`);
    assert.deepEqual(r, {
      display: "list-item",
      boxBeforeText: true,
      boxOnFirstLine: true,
      supOnALine: true,
      wraps: true,
      nestedBelow: true,
      secondOnBoxLine: true,
    });
    await app.execute(`document.querySelector("article li.task-list-item").scrollIntoView({ block: "center" }); return true;`);
    screenshot(app, "layout-task-items");
  });

  it("buttons show the pointer cursor", async () => {
    const cursors = await app.execute(`
      return [...document.querySelectorAll("button")].filter((b) => !b.disabled).map((b) => getComputedStyle(b).cursor);`);
    assert.ok(cursors.length > 0);
    assert.deepEqual([...new Set(cursors)], ["pointer"]);
  });

  it("the zoom scales every size of the article; at 100 % they are the stylesheet's", async () => {
    const at100 = await app.execute(MEASURE);
    assert.deepEqual(at100, {
      article: 16,
      h1: 30, h1Top: 32, h1Line: 36, h1Pad: 8,
      h2: 24, h2Top: 24,
      h3: 20,
      code: 14, codePadX: 6,
      preCode: 14, prePadTop: 32,
      td: 16, tdPadX: 16, th: 16,
      quotePad: 16,
      listPad: 24,
      checkbox: 13,
      katex: at100.katex, // KaTeX's own 1.21em of the text
      paragraphGap: 16,
      diagram: at100.diagram, // the diagram's natural width
    });
    assert.ok(at100.diagram > 50 && at100.diagram < 400, String(at100.diagram));
    assert.ok(Math.abs(at100.katex - 16 * 1.21) < 0.1, String(at100.katex));

    for (let i = 0; i < 5; i++) await pressKeys(app, "ctrl+equal");
    await app.waitFor(`return parseFloat(getComputedStyle(document.querySelector("article")).fontSize) > 23.9`);
    const at150 = await app.execute(MEASURE);
    for (const [name, size] of Object.entries(at100)) {
      assert.ok(Math.abs(at150[name] - size * 1.5) <= 0.75, `${name}: ${size} at 100 %, ${at150[name]} at 150 %`);
    }
    await app.execute(`document.querySelector("article h1").scrollIntoView(); return true;`);
    screenshot(app, "layout-zoom-150");

    for (let i = 0; i < 8; i++) await pressKeys(app, "ctrl+minus");
    await app.waitFor(`return parseFloat(getComputedStyle(document.querySelector("article")).fontSize) < 11.3`);
    const at70 = await app.execute(MEASURE);
    // At minimum zoom code no longer stays full size, nor body text above a heading.
    assert.ok(at70.preCode < 10 && at70.code < 10, JSON.stringify(at70));
    assert.ok(at70.h1 > at70.article * 1.8, JSON.stringify(at70));
    await pressKeys(app, "ctrl+0");
  });
});

// The font lists as the stylesheet declares them.
const SANS = ["ui-sans-serif", "system-ui", "sans-serif", "Apple Color Emoji", "Segoe UI Emoji", "Segoe UI Symbol", "Noto Color Emoji"];
const MONO = ["ui-monospace", "SFMono-Regular", "Menlo", "Monaco", "Consolas", "Liberation Mono", "Courier New", "monospace"];

// Families in use: text, inline code and a code block's body; and whether text set in the list in use
// measures exactly as in the whole declared list (the same font, none left out that the system has).
const FAMILIES = `
  const family = (el) => getComputedStyle(el).fontFamily.replace(/"/g, "").split(/\\s*,\\s*/);
  const a = document.querySelector("article.markdown-content");
  const span = document.createElement("span");
  span.textContent = "The quick brown fox 0123 {}[] mmmmwwwiiil";
  span.style.cssText = "position:absolute;left:-10000px;white-space:pre;font-size:37px";
  document.body.append(span);
  const width = (list) => { span.style.fontFamily = list; return span.getBoundingClientRect().width; };
  const css = (list) => list.map((f) => /^(ui-|system-ui$|sans-serif$|monospace$)/.test(f) ? f : JSON.stringify(f)).join(", ");
  const inUse = { text: family(a.querySelector(".paragraph")), code: family(a.querySelector(".paragraph code")), block: family(a.querySelector("pre code")) };
  const same = { text: width(css(inUse.text)) === width(css(arguments[0])), code: width(css(inUse.code)) === width(css(arguments[1])) };
  span.remove();
  return { inUse, same, root: document.documentElement.getAttribute("style") };`;

test("text and code are set in the first family of their lists that the system has, from the next start at once", async () => {
  const files = markdownFiles({ "fonts.md": "# Fonts\n\nText with `inline code`.\n\n```\nblock code\n```\n" });
  const dirs = newDirs();
  let app = await startApp({ args: [files.path("fonts.md")], dirs });
  try {
    // A while after the start the page has looked the families up and kept the answer.
    await app.waitFor(`return !!localStorage.getItem("vorn-font-families")`, { timeout: 15000 });
    const first = await app.execute(FAMILIES, SANS, MONO);
    const suffix = (list, of) => list.length > 0 && JSON.stringify(of.slice(of.length - list.length)) === JSON.stringify(list);
    assert.ok(suffix(first.inUse.text, SANS), JSON.stringify(first));
    assert.ok(suffix(first.inUse.code, MONO), JSON.stringify(first));
    assert.deepEqual(first.inUse.block, first.inUse.code);
    assert.deepEqual(first.same, { text: true, code: true });
    // The typesetter's fonts are asked for at start, and each is one the page's policy lets load.
    await app.waitFor(`const k = [...document.fonts].filter((f) => /KaTeX/.test(f.family));
      return k.length > 15 && k.every((f) => f.status === "loaded" || f.status === "error");`, { timeout: 15000 });
    const failed = await app.execute(`return [...document.fonts].filter((f) => /KaTeX/.test(f.family) && f.status !== "loaded").map((f) => f.family + " " + f.style + " " + f.weight)`);
    assert.deepEqual(failed, []);
  } finally {
    await app.stop();
  }
  // The next start sets them before its first style.
  app = await startApp({ args: [files.path("fonts.md")], dirs });
  try {
    await app.waitFor(`return !!document.querySelector("article.markdown-content pre code")`);
    const again = await app.execute(FAMILIES, SANS, MONO);
    const stored = await app.execute(`return JSON.parse(localStorage.getItem("vorn-font-families")).skip`);
    assert.equal(again.inUse.code.length, MONO.length - stored["--font-mono"], JSON.stringify(again));
    assert.equal(again.inUse.text.length, SANS.length - stored["--font-sans"], JSON.stringify(again));
    assert.deepEqual(again.same, { text: true, code: true });
  } finally {
    await app.stop();
  }
});
