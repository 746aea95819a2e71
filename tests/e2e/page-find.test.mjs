// Find in document in the real page: the bar's keys and count, marks in a light and a dark theme,
// and marks shown while the renderer changes the article (a long document drawn in slices, a live
// reload in place, another tab, code highlighted anew): no failure, no stale text, marks back.
import { test } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { startApp } from "./lib/harness.mjs";
import { closeSplash, markdownFiles, pressKeys, screenshot, waitForState } from "./page-lib.mjs";
import { generate } from "../../bench/render/gen-doc.mjs";

const STATE = `
  const article = document.querySelector('article.markdown-content');
  const marks = [...document.querySelectorAll('mark.search-highlight')];
  const count = document.querySelector('[data-testid="find-count"]');
  return {
    open: !!document.querySelector('.search-bar'),
    count: count ? count.textContent : null,
    marks: marks.map((m) => m.textContent),
    current: marks.findIndex((m) => m.classList.contains('current')),
    text: article ? article.textContent : null,
    html: article ? article.innerHTML : null,
    focused: document.activeElement && document.activeElement.placeholder === 'Search in document...',
    style: !!document.getElementById('search-highlight-style'),
    broken: document.body.textContent.includes('Something went wrong'),
  };`;

async function findState(app) {
  const s = await app.execute(STATE);
  if (s.broken) throw new Error("the page fell into the error screen");
  return s;
}

async function waitFind(app, check, timeout = 15000) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    last = await findState(app);
    if (check(last)) return last;
    if (Date.now() > end) {
      delete last.html;
      throw new Error("find never reached the state; last: " + JSON.stringify(last).slice(0, 2000));
    }
    await new Promise((r) => setTimeout(r, 100));
  }
}

async function typeQuery(app, text) {
  await pressKeys(app, "ctrl+a");
  app.xdotool("type", "--delay", "30", text);
}

async function openApp(files, args) {
  const app = await startApp({ args });
  await waitForState(app, (s) => s.heading !== null, { timeout: 30000 });
  await closeSplash(app);
  return app;
}

const pickTheme = (app, id) => app.execute(`document.querySelector('[data-theme-id="${id}"]').click(); return true;`);

test("find bar: count, Enter and Shift+Enter with wrap-around, Escape restores the text; light and dark", async () => {
  const files = markdownFiles({
    "fruit.md": "# Fruit\n\nA banana and a **Banana** split.\n\n```js\nconst banana = 'banana';\n```\n\nMore bananas here.\n",
  });
  const app = await openApp(files, [files.path("fruit.md")]);
  try {
    const clean = await findState(app);
    await pressKeys(app, "ctrl+f");
    await waitFind(app, (s) => s.open && s.focused);
    await typeQuery(app, "banana");
    let s = await waitFind(app, (s) => s.count === "1/5" && s.marks.length === 5);
    assert.deepEqual(s.marks.map((m) => m.toLowerCase()), Array(5).fill("banana"));
    assert.equal(s.current, 0);
    screenshot(app, "find-bar-light");

    await pressKeys(app, "Return");
    await waitFind(app, (s) => s.count === "2/5" && s.current === 1);
    await pressKeys(app, "shift+Return", "shift+Return");
    await waitFind(app, (s) => s.count === "5/5" && s.current === 4);
    await pressKeys(app, "Return");
    await waitFind(app, (s) => s.count === "1/5");
    await pressKeys(app, "ctrl+g");
    await waitFind(app, (s) => s.count === "2/5");
    await pressKeys(app, "ctrl+shift+g", "ctrl+shift+g");
    await waitFind(app, (s) => s.count === "5/5");
    await pressKeys(app, "F3");
    await waitFind(app, (s) => s.count === "1/5");

    // A dark theme highlights the code block anew: its marks come back with it.
    await pickTheme(app, "tokyo-night");
    await app.waitFor(`return document.body.className.includes('theme-tokyo-night')`);
    await new Promise((r) => setTimeout(r, 1000));
    s = await waitFind(app, (s) => s.count === "1/5" && s.marks.length === 5);
    assert.equal(s.text, clean.text);
    screenshot(app, "find-bar-dark");

    await typeQuery(app, "kiwi");
    await waitFind(app, (s) => s.count === "No matches" && s.marks.length === 0);
    await pressKeys(app, "Escape");
    s = await waitFind(app, (s) => !s.open);
    assert.equal(s.text, clean.text);
    await pickTheme(app, "light").catch(() => {});
  } finally {
    await app.stop();
  }
});

test("marks while the article changes: slices of a long document, a live reload, another tab, code highlighted", async () => {
  const files = markdownFiles({
    "long.md": generate(560000),
    "small.md": "# Small\n\nalpha beta\n\nbeta gamma\n",
    "code.md": "# Code\n\n```python\ndef beta():\n    return 'beta'\n```\n\nbeta in prose.\n",
  });
  const app = await openApp(files, [files.path("small.md"), files.path("code.md"), files.path("long.md")]);
  try {
    // The long document is active and still being drawn: search it right away.
    await pressKeys(app, "ctrl+f");
    await waitFind(app, (s) => s.open);
    await typeQuery(app, "section 4");
    // The count and the marks agree (blocks drawn near the reader meanwhile search their part again).
    const agreed = (s) => /^1\/\d+$/.test(s.count ?? "") && Number(s.count.split("/")[1]) === s.marks.length;
    let s = await waitFind(app, agreed, 60000);
    await new Promise((r) => setTimeout(r, 1000));
    s = await waitFind(app, agreed, 60000);
    const total = Number(s.count.split("/")[1]);
    assert.ok(total >= 11, `Section 4 and 40-49 at least: ${s.count}`);
    assert.ok(s.marks.every((m) => m.toLowerCase() === "section 4"));
    assert.equal(s.marks.length, total);

    // Another tab: the marks follow the text of the document shown.
    await pressKeys(app, "ctrl+1");
    await waitForState(app, (st) => st.heading === "Small");
    await typeQuery(app, "beta");
    s = await waitFind(app, (s) => s.count === "1/2" && s.text === "Smallalpha betabeta gamma" && s.marks.length === 2);

    // A live reload in place: the new text, its marks, nothing left of the old.
    writeFileSync(files.path("small.md"), "# Small\n\nbeta beta beta\n\ndelta\n");
    // The count may still say "Searching..." for a moment after the marks are back.
    s = await waitFind(app, (s) => s.text === "Smallbeta beta betadelta" && s.marks.length === 3 && s.count === "1/3", 15000);

    // Code highlighted anew (another theme) while its marks are shown.
    await pressKeys(app, "ctrl+2");
    await waitForState(app, (st) => st.heading === "Code");
    s = await waitFind(app, (s) => s.marks.length === 3 && s.count === "1/3");
    const codeText = s.text;
    await pickTheme(app, "dracula");
    await app.waitFor(`return document.body.className.includes('theme-dracula')`);
    await new Promise((r) => setTimeout(r, 1500));
    s = await waitFind(app, (s) => s.marks.length === 3 && s.count === "1/3");
    assert.equal(s.text, codeText);
    screenshot(app, "find-marks-after-redraws");
    await pickTheme(app, "light");
  } finally {
    await app.stop();
  }
});
