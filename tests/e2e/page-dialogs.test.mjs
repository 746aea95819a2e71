// The dialogs in the real app: the first-run splash, about, shortcuts and questions, and the
// recent-files palette driven by its keys (its Escape reaches no other listener).
import { test } from "node:test";
import assert from "node:assert/strict";
import { unlinkSync } from "node:fs";
import { startApp } from "./lib/harness.mjs";
import { closeSplash, markdownFiles, pressKeys, screenshot, waitForState } from "./page-lib.mjs";

const DIALOG = `
  const d = document.querySelector('[role="dialog"]');
  return d ? { label: d.getAttribute('aria-label'), text: d.textContent, shown: getComputedStyle(d).opacity === '1' } : null;`;

const dialog = (app) => app.execute(DIALOG);
const waitDialog = (app, label) =>
  app.waitFor(`const d = document.querySelector('[role="dialog"]');
    return d && d.getAttribute('aria-label') === ${JSON.stringify(label)} && getComputedStyle(d).opacity === '1';`);
const waitNoDialog = (app) => app.waitFor(`return !document.querySelector('[role="dialog"]')`);

test("first run: the splash is marked once drawn, only Get Started closes it, and the next run has none", async () => {
  const files = markdownFiles({ "a.md": "# A\n" });
  const app = await startApp({ args: [files.path("a.md")], splash: true });
  let dirs;
  try {
    await waitDialog(app, "About Vorn");
    const d = await dialog(app);
    assert.match(d.text, /Get Started/);
    assert.match(d.text, /Version 1\.0\.5/);
    assert.equal(await app.execute(`return localStorage.getItem('vorn-splash-shown')`), "true");
    screenshot(app, "dialog-splash");
    await pressKeys(app, "Escape");
    await app.execute(`document.querySelector('[data-testid="modal-overlay"]').click(); return true;`);
    await new Promise((r) => setTimeout(r, 300));
    assert.ok(await dialog(app), "Escape and the overlay leave the splash open");
    assert.equal(await closeSplash(app), true);
    await waitNoDialog(app);
    dirs = app.dirs;
  } finally {
    await app.stop();
  }
  const again = await startApp({ args: [files.path("a.md")], dirs });
  try {
    await waitForState(again, (s) => s.heading === "A");
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(await dialog(again), null);
  } finally {
    await again.stop();
  }
});

test("about, shortcuts and questions from their keys; the questions keep their tab and answer", async () => {
  const files = markdownFiles({ "a.md": "# A\n" });
  const app = await startApp({ args: [files.path("a.md")] });
  try {
    await waitForState(app, (s) => s.heading === "A");
    await closeSplash(app);
    await waitNoDialog(app);

    await pressKeys(app, "ctrl+i");
    await waitDialog(app, "About Vorn");
    assert.doesNotMatch((await dialog(app)).text, /Get Started/);
    screenshot(app, "dialog-about");
    await pressKeys(app, "Escape");
    await waitNoDialog(app);

    await pressKeys(app, "ctrl+slash");
    await waitDialog(app, "Keyboard Shortcuts");
    assert.equal(await app.execute(`return document.querySelectorAll('[data-testid="shortcut-row"]').length`), 32);
    screenshot(app, "dialog-shortcuts");
    await app.execute(`document.querySelector('[role="dialog"] button[title="Close"]').click(); return true;`);
    await waitNoDialog(app);

    await pressKeys(app, "ctrl+question");
    await waitDialog(app, "Frequently Asked Questions");
    await app.execute(`
      [...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent === 'Technical').click();
      return true;`);
    await app.waitFor(`return document.body.textContent.includes('What file formats does Vorn support?')`);
    await app.execute(`
      [...document.querySelectorAll('[role="dialog"] button[aria-expanded]')][1].click();
      return true;`);
    await app.waitFor(`return document.body.textContent.includes('Markdown (.md, .markdown)')`);
    screenshot(app, "dialog-faq");
    await app.execute(`document.querySelector('[data-testid="modal-overlay"]').click(); return true;`);
    await waitNoDialog(app);
    await pressKeys(app, "ctrl+question");
    await waitDialog(app, "Frequently Asked Questions");
    assert.match((await dialog(app)).text, /Markdown \(\.md, \.markdown\)/);
    await pressKeys(app, "Escape");
    await waitNoDialog(app);
  } finally {
    await app.stop();
  }
});

test("recent files palette: arrows, Enter, a file that is gone, and an Escape that leaves the find bar open", async () => {
  const files = markdownFiles({ "alpha.md": "# Alpha\n\nfind me\n", "beta.md": "# Beta\n", "gone.md": "# Gone\n" });
  const app = await startApp({ args: [files.path("alpha.md"), files.path("beta.md"), files.path("gone.md")] });
  try {
    await waitForState(app, (s) => s.tabs.length === 3 && s.heading === "Gone");
    await closeSplash(app);
    await waitNoDialog(app);
    // gone.md leaves its tab and then the disk; it stays among the recent files.
    await pressKeys(app, "ctrl+w");
    await waitForState(app, (s) => s.tabs.length === 2);
    unlinkSync(files.path("gone.md"));
    await pressKeys(app, "ctrl+1");
    await waitForState(app, (s) => s.heading === "Alpha");
    await pressKeys(app, "ctrl+f");
    await app.waitFor(`return !!document.querySelector('.search-bar')`);

    await pressKeys(app, "ctrl+shift+o");
    await app.waitFor(`return document.activeElement && document.activeElement.placeholder === 'Search recent files...'`);
    const rows = await app.execute(`return [...document.querySelectorAll('[aria-label="Recent files"] button[title^="/"]')].map((b) => b.title)`);
    assert.deepEqual(rows, [files.path("gone.md"), files.path("beta.md"), files.path("alpha.md")]);
    assert.match(await app.execute(`return document.querySelector('[aria-label="Recent files"]').textContent`), /3 recent files/);
    const selected = () => app.execute(`return (document.querySelector('[data-selected]') || {}).title || null`);
    await pressKeys(app, "Down", "Down", "Down");
    assert.equal(await selected(), files.path("alpha.md"));
    await pressKeys(app, "Up", "Up", "Up");
    assert.equal(await selected(), files.path("gone.md"));
    await pressKeys(app, "Down");
    screenshot(app, "dialog-recent-files");

    // Escape closes the palette only: the find bar keeps its place.
    await pressKeys(app, "Escape");
    await app.waitFor(`return !document.querySelector('[aria-label="Recent files"]')`);
    assert.equal(await app.execute(`return !!document.querySelector('.search-bar')`), true);

    await pressKeys(app, "ctrl+shift+o");
    await app.waitFor(`return document.activeElement && document.activeElement.placeholder === 'Search recent files...'`);
    app.xdotool("type", "--delay", "30", "GONE");
    await app.waitFor(`return document.querySelectorAll('[aria-label="Recent files"] button[title^="/"]').length === 1`);
    await pressKeys(app, "Return");
    const s = await waitForState(app, (s) => s.active === files.path("gone.md") && s.main.startsWith("Error: Failed to read file:"));
    assert.equal(s.tabs.length, 3);
    screenshot(app, "dialog-recent-gone-file");
  } finally {
    await app.stop();
  }
});
