// The page as a user meets it: welcome screen, tabs from the command line, keys and menu
// accelerators, and the session, theme and settings coming back after a restart.
import { test } from "node:test";
import assert from "node:assert/strict";
import { unlinkSync } from "node:fs";
import { startApp } from "./lib/harness.mjs";
import { copySample, markdownFiles, pressKeys, screenshot, waitForState } from "./page-lib.mjs";

test("welcome screen with no files; the splash is marked once; right-click shows no menu", async () => {
  const app = await startApp();
  try {
    const s = await waitForState(app, (s) => s.main.includes("Welcome to Vorn") && s.storage.splash !== null);
    assert.match(s.strip, /No files open/);
    assert.equal(s.storage.splash, "true");
    screenshot(app, "page-welcome");

    await app.execute(`
      window.__menuPrevented = null;
      window.addEventListener('contextmenu', (e) => { window.__menuPrevented = e.defaultPrevented; });
      return true;`);
    const id = app.windowId();
    app.xdotool("mousemove", "--window", id, 600, 400);
    app.xdotool("click", "3");
    await app.waitFor("return window.__menuPrevented !== null;");
    assert.equal(await app.execute("return window.__menuPrevented;"), true);
    screenshot(app, "page-right-click");
    app.xdotool("key", "Escape");
  } finally {
    await app.stop();
  }
});

test("tabs, keys, theme, zoom and sidebar; the session comes back after a restart", async () => {
  const files = markdownFiles({
    "a.md": "# Alpha\n\ntext\n",
    "b.md": "# Beta\n\ntext\n",
    "c.md": "# Gamma\n\ntext\n",
    "d.md": "# Delta\n\ntext\n",
  });
  const [a, b, c, d] = ["a.md", "b.md", "c.md", "d.md"].map(files.path);
  let app = await startApp({ args: [a, b, c, d] });
  let dirs;
  try {
    // Command-line files get their tabs in order, the last one active.
    let s = await waitForState(app, (s) => s.tabs.length === 4 && s.heading === "Delta");
    assert.deepEqual(s.tabs, [a, b, c, d]);
    assert.equal(s.active, d);

    const activeAfter = async (keys, path) => {
      await pressKeys(app, ...keys);
      return waitForState(app, (s) => s.active === path, { timeout: 5000 });
    };
    await activeAfter(["ctrl+1"], a);
    await activeAfter(["ctrl+3"], c);
    await activeAfter(["ctrl+shift+bracketright"], d);
    await activeAfter(["ctrl+shift+bracketright"], a); // wraps to the first
    await activeAfter(["ctrl+shift+bracketleft"], d); // and back to the last
    await activeAfter(["ctrl+9"], d); // no ninth tab: nothing happens
    screenshot(app, "page-tabs");

    // mod+W closes the active tab; the last remaining tab becomes active.
    await pressKeys(app, "ctrl+w");
    s = await waitForState(app, (s) => s.tabs.length === 3);
    assert.equal(s.active, c);
    await activeAfter(["ctrl+2"], b);

    // mod+T cycles the theme, once per press.
    await pressKeys(app, "ctrl+t");
    s = await waitForState(app, (s) => s.storage.theme === "atom-one-light");
    assert.match(s.html, /\btheme-atom-one-light\b/);
    assert.match(s.body, /\btheme-atom-one-light\b/);
    await pressKeys(app, "ctrl+t");
    await waitForState(app, (s) => s.storage.theme === "github-light");

    // The zoom menu items change the content's font size.
    await pressKeys(app, "ctrl+equal");
    await pressKeys(app, "ctrl+equal");
    s = await waitForState(app, (s) => s.fontSize === "1.2000000000000002rem" || s.fontSize === "1.2rem");
    await pressKeys(app, "ctrl+minus");
    s = await waitForState(app, (s) => /^1\.1\d*rem$/.test(s.fontSize));
    const px = await app.execute("return getComputedStyle(document.querySelector('article').parentElement).fontSize;");
    assert.equal(Math.round(parseFloat(px) * 10) / 10, 17.6);

    await pressKeys(app, "ctrl+b");
    s = await waitForState(app, (s) => JSON.parse(s.storage.settings).state.sidebarOpen === false);
    dirs = app.dirs;
  } finally {
    await app.stop();
  }

  app = await startApp({ dirs });
  try {
    const s = await waitForState(app, (s) => s.tabs.length === 3 && s.active === b && s.heading === "Beta");
    assert.deepEqual(s.tabs, [a, b, c]);
    assert.match(s.html, /\btheme-github-light\b/);
    assert.match(s.body, /\btheme-github-light\b/);
    assert.match(s.fontSize, /^1\.1\d*rem$/);
    const settings = JSON.parse(s.storage.settings);
    assert.deepEqual(Object.keys(settings), ["state", "version"]);
    assert.equal(settings.version, 0);
    assert.equal(settings.state.sidebarOpen, false);
    const session = JSON.parse(s.storage.documents);
    assert.deepEqual(session.state.openFilePaths, [a, b, c]);
    assert.equal(session.state.activeDocumentPath, b);
    assert.equal(s.storage.splash, "true");
  } finally {
    await app.stop();
  }
});

test("a stored tab whose file has gone shows its error text; a rich document in light and dark", async () => {
  const files = markdownFiles({ "gone.md": "# Soon gone\n" });
  const rich = copySample(files.dir, "rich.md");
  let app = await startApp({ args: [files.path("gone.md"), rich] });
  let dirs;
  try {
    await waitForState(app, (s) => s.tabs.length === 2 && s.heading === "Welcome to Vorn");
    dirs = app.dirs;
  } finally {
    await app.stop();
  }
  unlinkSync(files.path("gone.md"));

  app = await startApp({ dirs });
  try {
    await waitForState(app, (s) => s.tabs.length === 2 && s.active === rich && s.heading === "Welcome to Vorn");
    // Give highlighting, math and the diagram a moment before the pictures.
    await app.waitFor("return !!document.querySelector('article svg') && !!document.querySelector('.katex');", { timeout: 15000 });
    await new Promise((r) => setTimeout(r, 1000));
    screenshot(app, "page-rich-light");
    await app.execute("document.querySelectorAll('[role=\"tab\"]')[0].click(); return true;");
    const s = await waitForState(app, (s) => s.active === files.path("gone.md"));
    assert.match(s.main, /^Error: Failed to read file: /);
    screenshot(app, "page-missing-file");

    // Dark: Tokyo Night is eleven steps on from the stored Light.
    await app.execute("document.querySelectorAll('[role=\"tab\"]')[1].click(); return true;");
    for (let i = 0; i < 11; i++) await pressKeys(app, "ctrl+t");
    await waitForState(app, (s) => s.storage.theme === "tokyo-night" && /\bdark\b/.test(s.body));
    await new Promise((r) => setTimeout(r, 1500));
    screenshot(app, "page-rich-dark");
  } finally {
    await app.stop();
  }
});
