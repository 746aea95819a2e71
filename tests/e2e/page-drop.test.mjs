// Dropping files on the window: a real XDND drag from a small GTK drag source, moved by
// xdotool. Markdown files open one after another in drop order; other files are ignored.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { startApp, tempDir } from "./lib/harness.mjs";
import { markdownFiles, screenshot, waitForState } from "./page-lib.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function buildDragSource() {
  const out = join(tempDir("vorn-drag-"), "dragsource");
  const flags = execFileSync("pkg-config", ["--cflags", "--libs", "gtk+-3.0"]).toString().trim().split(/\s+/);
  execFileSync("cc", ["-o", out, join(import.meta.dirname, "page-dragsource.c"), ...flags]);
  return out;
}

test("dropping a.md, notes.txt and b.markdown opens a.md then b.markdown", async () => {
  const files = markdownFiles({ "a.md": "# Dropped A\n", "notes.txt": "plain\n", "b.markdown": "# Dropped B\n" });
  const source = buildDragSource();
  const app = await startApp();
  let drag;
  try {
    await waitForState(app, (s) => s.main.includes("Welcome to Vorn"));
    const id = app.windowId();
    const geo = app.xdotool("getwindowgeometry", "--shell", id);
    const num = (k) => Number(new RegExp(`^${k}=(\\d+)`, "m").exec(geo)[1]);
    const [x, y, w, h] = [num("X"), num("Y"), num("WIDTH"), num("HEIGHT")];

    // The source sits to the right of the main window on the 1920-wide screen.
    const sx = x + w + 40;
    const sy = y + 40;
    const uris = ["a.md", "notes.txt", "b.markdown"].map((n) => pathToFileURL(files.path(n)).href);
    drag = spawn(source, [String(sx), String(sy), ...uris], { env: { ...process.env, DISPLAY: app.display, NO_AT_BRIDGE: "1" }, stdio: "ignore" });
    app.xdotool("search", "--sync", "--onlyvisible", "--name", "^vorn-drag-source$");
    await sleep(300);

    await app.execute("window.__overlaySeen = false; new MutationObserver(() => { if (document.body.textContent.includes('Drop markdown file to open')) window.__overlaySeen = true; }).observe(document.body, { childList: true, subtree: true }); return true;");
    app.xdotool("mousemove", sx + 60, sy + 60);
    app.xdotool("mousedown", "1");
    const tx = x + Math.floor(w / 2);
    const ty = y + Math.floor(h / 2);
    for (let i = 1; i <= 8; i++) {
      app.xdotool("mousemove", Math.round(sx + 60 + ((tx - sx - 60) * i) / 8), Math.round(sy + 60 + ((ty - sy - 60) * i) / 8));
      await sleep(80);
    }
    await sleep(300);
    // WebDriver calls wait while a drag is in progress; the picture comes from the X server.
    screenshot(app, "page-drop-overlay");
    app.xdotool("mouseup", "1");

    const s = await waitForState(app, (s) => s.tabs.length === 2 && s.heading === "Dropped B");
    assert.deepEqual(s.tabs, [files.path("a.md"), files.path("b.markdown")]);
    assert.equal(s.active, files.path("b.markdown"));
    assert.doesNotMatch(s.main, /Drop markdown file to open/);
    assert.equal(await app.execute("return window.__overlaySeen;"), true);
  } finally {
    drag?.kill();
    await app.stop();
  }
});
