// Reading a long document: the sidebar's table of contents (jumps that wait for the heading to be
// drawn, the current heading), collapsing, the theme flyout, and the navigation keys with the
// back and forward history.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { startApp } from "./lib/harness.mjs";
import { closeSplash, hover, markdownFiles, pressKeys, screenshot, waitForState } from "./page-lib.mjs";
import { generate } from "../../bench/render/gen-doc.mjs";

// About 2,300 blocks with code, math, tables and a few diagrams; headings "Section n" and "Part n.i".
const LONG = generate(560000);

/** Where a heading stands relative to the scroll container's top, and what the sidebar marks. */
const PLACE = `
  const c = document.querySelector('[data-testid="scroll-container"]');
  const h = document.getElementById(arguments[0]);
  const current = [...document.querySelectorAll('[data-testid="sidebar"] nav button[data-current]')].map((b) => b.textContent);
  return {
    offset: h && c ? Math.round(h.getBoundingClientRect().top - c.getBoundingClientRect().top) : null,
    scrollTop: c ? c.scrollTop : null,
    max: c ? c.scrollHeight - c.clientHeight : null,
    current,
    broken: document.body.textContent.includes('Something went wrong'),
  };`;

async function place(app, id) {
  return app.execute(PLACE, id);
}

/** Waits until the heading rests `offset` px below the container's top, and stays there. */
async function waitResting(app, id, offset = 20) {
  let last = null;
  const end = Date.now() + 30000;
  for (let stable = 0; stable < 3; ) {
    const p = await place(app, id);
    if (p.broken) throw new Error("the page broke");
    if (p.offset !== null && Math.abs(p.offset - offset) <= 2 && (!last || last.scrollTop === p.scrollTop)) stable++;
    else stable = 0;
    last = p;
    if (Date.now() > end) throw new Error(`heading ${id} never rested at ${offset}: ${JSON.stringify(p)}`);
    await new Promise((r) => setTimeout(r, 300));
  }
  return last;
}

async function start() {
  const files = markdownFiles({ "long.md": LONG });
  const app = await startApp({ args: [files.path("long.md")] });
  await waitForState(app, (s) => s.heading === "Generated document", { timeout: 30000 });
  await closeSplash(app);
  return { app, files };
}

test("table of contents: a jump into a document still being drawn lands and stays; collapse; theme flyout", async () => {
  const { app } = await start();
  try {
    // The last section is far below what the first slices draw.
    const target = await app.execute(`
      const entries = [...document.querySelectorAll('[data-testid="sidebar"] nav button')];
      const last = entries.filter((b) => b.textContent.startsWith('Section ')).at(-1);
      last.click();
      return { text: last.textContent, drawing: !document.getElementById(last.textContent.toLowerCase().replace(' ', '-')) };`);
    const id = target.text.toLowerCase().replace(" ", "-");
    const rest = await waitResting(app, id);
    const blocks = await app.execute(`return document.querySelectorAll('article.markdown-content > .markdown-run > *').length`);
    assert.ok(blocks >= 2000, `a long document: ${blocks} blocks`);
    assert.ok(await app.execute(`return document.querySelectorAll('.math-display').length > 50 && document.querySelectorAll('.code-block-container').length > 300`));
    assert.deepEqual(rest.current, [target.text]);
    assert.ok(rest.scrollTop > 10000, "far down the document");
    // The highlighting and typesetting near the new place do not move it away.
    await new Promise((r) => setTimeout(r, 2000));
    await waitResting(app, id);
    screenshot(app, "reading-sidebar-expanded");

    // The history has the top of the document: back returns there.
    await pressKeys(app, "ctrl+Left");
    await app.waitFor(`return document.querySelector('[data-testid="scroll-container"]').scrollTop === 0`, { timeout: 10000 });

    await pressKeys(app, "ctrl+b");
    const collapsed = await app.waitFor(`
      const s = document.querySelector('[data-testid="sidebar"]');
      const flyout = s.querySelector('[data-testid="theme-flyout"]').textContent;
      return s.dataset.collapsed && s.getBoundingClientRect().width === 64 && !s.querySelector('nav') &&
        s.textContent.replace(flyout, '') === '';`);
    assert.ok(collapsed);
    screenshot(app, "reading-sidebar-collapsed");
    assert.equal(await app.execute(`return localStorage.getItem('vorn-settings').includes('"sidebarOpen":false')`), true);

    // Collapsed, the flyout still opens on hover.
    await hover(app, '[data-testid="sidebar"] button[title^="Cycle Theme"]');
    await app.waitFor(`return getComputedStyle(document.querySelector('[data-testid="theme-flyout"]')).opacity === '1'`);
    screenshot(app, "reading-theme-flyout");
    await app.execute(`document.querySelector('[data-theme-id="dracula"]').click(); return true;`);
    await waitForState(app, (s) => s.storage.theme === "dracula" && /theme-dracula/.test(s.body));
    // A click on the theme button cycles like the key.
    await app.execute(`document.querySelector('button[title^="Cycle Theme"]').click(); return true;`);
    await waitForState(app, (s) => s.storage.theme === "nord");
    await pressKeys(app, "ctrl+b");
    await app.waitFor(`return !document.querySelector('[data-testid="sidebar"]').dataset.collapsed`);
  } finally {
    await app.stop();
  }
});

test("navigation keys: first, next and previous heading, back and forward, Home and End (also from the find field)", async () => {
  const { app } = await start();
  try {
    const ids = await app.execute(`return [...document.querySelectorAll('article h1[id], article h2[id], article h3[id]')].map((h) => h.id).slice(0, 4);`);
    await app.execute(`document.querySelector('[data-testid="scroll-container"]').scrollTop = 3000; return true;`);
    await app.waitFor(`return document.querySelector('[data-testid="scroll-container"]').scrollTop === 3000`);

    await pressKeys(app, "ctrl+l");
    await waitResting(app, ids[0], 20).catch(async () => {
      // The first heading is at the very top: the view stops at offset 0.
      await app.waitFor(`return document.querySelector('[data-testid="scroll-container"]').scrollTop === 0`);
    });
    await pressKeys(app, "ctrl+bracketright");
    await waitResting(app, ids[1]);
    await pressKeys(app, "ctrl+bracketright");
    const atThird = await waitResting(app, ids[2]);
    await pressKeys(app, "ctrl+bracketleft");
    await waitResting(app, ids[1]);

    // Back walks the recorded positions: before [, before the second ], before the first ], before l.
    await pressKeys(app, "ctrl+Left");
    await app.waitFor(`return document.querySelector('[data-testid="scroll-container"]').scrollTop === ${atThird.scrollTop}`);
    await pressKeys(app, "ctrl+Left", "ctrl+Left", "ctrl+Left");
    await app.waitFor(`return document.querySelector('[data-testid="scroll-container"]').scrollTop === 3000`, { timeout: 10000 });
    await pressKeys(app, "ctrl+Right");
    await app.waitFor(`return document.querySelector('[data-testid="scroll-container"]').scrollTop < 3000`);

    await pressKeys(app, "End");
    await app.waitFor(`const c = document.querySelector('[data-testid="scroll-container"]');
      return c.scrollHeight - c.clientHeight - c.scrollTop < 2 && c.scrollTop > 20000;`, { timeout: 20000 });
    await pressKeys(app, "Home");
    await app.waitFor(`return document.querySelector('[data-testid="scroll-container"]').scrollTop === 0`, { timeout: 10000 });

    // In the find field, Home and End move the document and leave the text cursor where it is.
    await pressKeys(app, "ctrl+f");
    await app.waitFor(`return document.activeElement && document.activeElement.placeholder === 'Search in document...'`);
    app.xdotool("type", "--delay", "20", "xyz");
    await app.waitFor(`return document.activeElement.value === 'xyz'`);
    await app.execute(`document.activeElement.setSelectionRange(1, 1); return true;`);
    await pressKeys(app, "End");
    await app.waitFor(`const c = document.querySelector('[data-testid="scroll-container"]');
      return c.scrollHeight - c.clientHeight - c.scrollTop < 2;`, { timeout: 20000 });
    await pressKeys(app, "Home");
    await app.waitFor(`return document.querySelector('[data-testid="scroll-container"]').scrollTop === 0`, { timeout: 10000 });
    assert.deepEqual(await app.execute(`return [document.activeElement.selectionStart, document.activeElement.selectionEnd]`), [1, 1]);
  } finally {
    await app.stop();
  }
});

// Runs far from the reader wait unstyled until the reader comes near; what the reader sees and
// what a copy takes must not know it.
test("a long document read far from where it was drawn: End shows the end, a copy of all holds every block", async () => {
  const { app } = await start();
  try {
    await app.waitFor(`return performance.getEntriesByName("vorn:document-rendered").length > 0`, { timeout: 60000 });
    // A paragraph of a run the reader never came near.
    const far = await app.execute(`
      const runs = [...document.querySelectorAll("article.markdown-content > .markdown-run")];
      const run = runs[Math.floor(runs.length * 0.6)];
      return run.querySelector(".paragraph").textContent;`);
    assert.ok(far.length > 20);
    await pressKeys(app, "End");
    await app.waitFor(`const c = document.querySelector('[data-testid="scroll-container"]');
      return c.scrollTop > 20000 && c.scrollHeight - c.clientHeight - c.scrollTop < 2;`, { timeout: 20000 });
    // The screen at the end shows its blocks, not the places held for them.
    await app.waitFor(`
      const box = document.querySelector('[data-testid="scroll-container"]').getBoundingClientRect();
      const on = (el) => { const r = el.getBoundingClientRect(); return r.height > 0 && r.bottom > box.top && r.top < box.bottom; };
      return ![...document.querySelectorAll(".markdown-run-space")].some(on) &&
        [...document.querySelectorAll("article.markdown-content .paragraph")].some(on);`, { timeout: 10000 });
    screenshot(app, "long-document-end");
    const g = app.geometry();
    app.xdotool("mousemove", String(Math.round(g.width * 0.6)), String(Math.round(g.height * 0.5)), "click", "1");
    await pressKeys(app, "ctrl+a", "ctrl+c");
    let copied = "";
    for (let i = 0; i < 60 && !copied.includes(far); i++) {
      await new Promise((r) => setTimeout(r, 500));
      try {
        copied = execFileSync("xclip", ["-selection", "clipboard", "-t", "text/plain", "-o"], {
          env: { ...process.env, DISPLAY: app.display },
          maxBuffer: 1 << 28,
          timeout: 20000,
          stdio: ["ignore", "pipe", "ignore"],
        }).toString();
      } catch {}
    }
    assert.ok(copied.includes(far), `the copy (${copied.length} characters) lacks a far paragraph`);
    assert.ok(copied.includes("Generated document"));
  } finally {
    await app.stop();
  }
});
