// The real app under Xvfb: start-up files, the bridge, live reload, the menu's accelerators,
// the window, local storage across restarts and the page grants.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, writeFileSync, renameSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { startApp, tempDir } from "./lib/harness.mjs";

const build = process.env.VORN_BUILD;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let docs;
let app;

before(async () => {
  docs = tempDir("vorn-docs-");
  writeFileSync(join(docs, "a.md"), "# Alpha\n\nFirst *document*.\n");
  writeFileSync(join(docs, "b.MD"), "# Bravo\n");
  writeFileSync(join(docs, "c.markdown"), "# Charlie\n\n| x | y |\n|---|:-:|\n| 1 | 2 |\n");
  writeFileSync(join(docs, "notes.txt"), "not markdown\n");
  const args = ["a.md", "b.MD", "c.markdown", "missing.md", "notes.txt"].map((f) => join(docs, f));
  app = await startApp({ args });
  await app.waitFor("return document.readyState === 'complete' && !!window.__VORN__");
});

after(async () => {
  if (app) await app.stop();
});

test("command-line Markdown files are handed to the page once, in order", async () => {
  const want = [join(docs, "a.md"), join(docs, "c.markdown")];
  const first = await app.invoke("get_pending_files", { ignored: true });
  assert.equal(first.ok, true);
  if (first.value.length === 0) {
    // The page drained the queue itself at start-up: it opened both files, in order, as tabs
    // that persist in its local storage.
    const stored = await app.waitFor(
      `const s = localStorage.getItem("vorn-documents") || "";
       const a = s.indexOf(JSON.stringify(arguments[0]).slice(1, -1));
       return a >= 0 && s.indexOf(${JSON.stringify(JSON.stringify(want[1]).slice(1, -1))}) > a ? s : null;`.replace(
        "arguments[0]",
        JSON.stringify(want[0]),
      ),
    );
    assert.ok(stored);
  } else {
    assert.deepEqual(first.value, want);
  }
  const second = await app.invoke("get_pending_files");
  assert.deepEqual(second, { ok: true, value: [] });
});

test("parse_markdown through the bridge answers the document JSON", async () => {
  const path = join(docs, "c.markdown");
  const answer = await app.invoke("parse_markdown", { path });
  assert.equal(answer.ok, true, answer.error);
  const expected = JSON.parse(execFileSync(join(build, "vorn-parse"), [path]).toString());
  assert.deepEqual(answer.value, expected);
  // Key order is checked in the page: WebDriver's own JSON does not keep it.
  const keys = await app.execute(
    `return window.__VORN__.invoke("parse_markdown", { path: arguments[0] }).then((d) => Object.keys(d))`,
    path,
  );
  assert.deepEqual(keys, ["frontmatter", "content", "toc", "stats"]);

  const missing = await app.invoke("parse_markdown", { path: join(docs, "nope.md") });
  assert.deepEqual(missing, { ok: false, error: "Failed to read file: No such file or directory (os error 2)" });
  const unknown = await app.invoke("Parse_Markdown", { path });
  assert.deepEqual(unknown, { ok: false, error: "Command Parse_Markdown not found" });
  const mistyped = await app.invoke("read_file_content", { path: 42 });
  assert.equal(mistyped.ok, false);
  assert.match(mistyped.error, /^invalid args `path` for command `read_file_content`: /);
});

test("large answers arrive whole and exact, again and again", async () => {
  // Over the size from which the shell builds an answer's string in a heap of its own.
  const checksum = `let h = 0; for (let i = 0; i < t.length; i++) h = (h * 31 + t.charCodeAt(i)) >>> 0; return [t.length, h];`;
  const local = new Function("t", checksum);
  const texts = {
    "ascii.md": "plain line of text\n".repeat(20000),
    "wide.md": "Grüße, 世界 — ✓ \u{1F600}\n".repeat(20000),
    "small.md": "é",
  };
  for (const [name, text] of Object.entries(texts)) {
    const path = join(docs, name);
    writeFileSync(path, text);
    for (let round = 0; round < 3; round++) {
      const got = await app.execute(
        `return window.__VORN__.invoke("read_file_content", { path: arguments[0] }).then((t) => { ${checksum} })`,
        path,
      );
      assert.deepEqual(got, local(text), `${name}, round ${round + 1}`);
    }
  }
});

test("a watched file saved by another program reaches the page as file-changed", async () => {
  const path = join(docs, "a.md");
  await app.listen("file-changed");
  const started = await app.invoke("start_watching", { path });
  assert.deepEqual(started, { ok: true, value: null });
  const count = async () => (await app.events("file-changed")).filter((p) => p === path).length;
  const waitForMore = async (than) => {
    for (let i = 0; i < 60 && (await count()) <= than; i++) await sleep(100);
    return count();
  };

  writeFileSync(path, "# Alpha\n\nSaved in place.\n");
  const afterInPlace = await waitForMore(0);
  assert.ok(afterInPlace >= 1, "no event after an in-place save");

  await sleep(800);  // let the debouncer settle
  const settled = await count();
  const tmp = join(docs, ".a.md.swp");
  writeFileSync(tmp, "# Alpha\n\nSaved by rename.\n");
  renameSync(tmp, path);
  const afterRename = await waitForMore(settled);
  assert.ok(afterRename > settled, "no event after a rename over the file");
  const reparsed = await app.invoke("parse_markdown", { path });
  assert.match(JSON.stringify(reparsed.value), /Saved by rename/);

  await sleep(800);
  const stopped = await app.invoke("stop_watching", { path });
  assert.deepEqual(stopped, { ok: true, value: null });
  const before = await count();
  writeFileSync(path, "# Alpha\n\nAfter stop.\n");
  await sleep(1200);
  assert.equal(await count(), before, "events after stop_watching");
});

test("each menu accelerator reaches the page as its menu event exactly once", async () => {
  // Keys whose page action opens a modal dialog (open, export, print) come last, each followed
  // by Escape so that the next key reaches the main window again.
  const keys = [
    ["ctrl+i", "menu-about"],
    ["ctrl+shift+o", "menu-open-recent"],
    ["ctrl+w", "menu-close-tab"],
    ["ctrl+f", "menu-find"],
    ["ctrl+b", "menu-toggle-sidebar"],
    ["ctrl+t", "menu-cycle-theme"],
    ["ctrl+plus", "menu-zoom-in"],
    ["ctrl+minus", "menu-zoom-out"],
    ["ctrl+0", "menu-reset-zoom"],
    ["ctrl+slash", "menu-shortcuts"],
    ["ctrl+question", "menu-faq"],
    ["ctrl+o", "menu-open-file"],
    ["ctrl+shift+e", "menu-export-html"],
    ["ctrl+p", "menu-export-pdf"],
  ];
  for (const [, event] of keys) await app.listen(event);
  // The page prints on "menu-export-pdf"; printing blocks the page until the print dialog,
  // which can take long to appear, is closed. This test is about the events, not printing.
  await app.execute("window.print = () => {}; return true;");
  const dialogKeys = ["menu-open-file", "menu-export-html", "menu-export-pdf"];
  for (const [key, event] of keys) {
    await app.key(key);
    if (dialogKeys.includes(event)) {
      // The page may answer with a modal dialog (open, save, print), and printing blocks the
      // page's script until its dialog closes: close it before asking the page anything.
      for (let i = 0; i < 25 && !app.otherWindows().length; i++) await sleep(200);
      for (let i = 0; i < 10 && app.otherWindows().length; i++) {
        app.dismissDialogs();
        await sleep(300);
      }
    }
    let got = [];
    for (let i = 0; i < 30 && got.length === 0; i++) {
      await sleep(50);
      got = await app.events(event);
    }
    await sleep(150);  // a second, duplicate event would have arrived by now
    got = await app.events(event);
    assert.deepEqual(got, [null], `${key} -> ${event}`);
  }
  // Ctrl+= is Ctrl+Plus without Shift on most layouts.
  await app.key("ctrl+equal");
  await sleep(400);
  assert.deepEqual(await app.events("menu-zoom-in"), [null, null]);
  // Nothing else was sent: every other event still has its single entry.
  for (const [, event] of keys)
    if (event !== "menu-zoom-in") assert.equal((await app.events(event)).length, 1, event);
});

test("the window: title, size and minimum size", async () => {
  assert.equal(app.xdotool("getwindowname", app.windowId()), "Vorn");
  const hints = app.xdotool("search", "--name", "^Vorn$");
  assert.ok(hints.length > 0);
  const id = app.windowId();
  const normal = execFileSync("xprop", ["-id", id, "WM_NORMAL_HINTS"], { env: { ...process.env, DISPLAY: app.display } })
    .toString();
  assert.match(normal, /minimum size: 800 by 600/);
  const size = app.geometry();
  assert.deepEqual(size, { width: 1200, height: 800 });
  const viewport = await app.execute("return [window.innerWidth, window.innerHeight]");
  assert.equal(viewport[0], 1200);
  assert.ok(viewport[1] > 700 && viewport[1] < 800, "the menu bar sits above the page");
  await app.screenshot("shell-window");
});

test("platform calls outside the grants are refused; the commands are not gated", async () => {
  const refused = await app.execute(
    `return window.__VORN__.opener.openUrl("file:///etc/passwd").then(() => "allowed", (e) => "refused: " + e)`,
  );
  assert.match(refused, /^refused: .*not allowed/);
  const fsRead = await app.execute(
    `return window.webkit.messageHandlers.vorn.postMessage(JSON.stringify(
       { kind: "platform", name: "fs.read_text_file", args: { path: "/etc/hostname" } }))
       .then((reply) => JSON.parse(reply))`,
  );
  assert.ok(fsRead.err && /not allowed/.test(fsRead.err), JSON.stringify(fsRead));
  const unregistered = await app.execute(
    `return window.webkit.messageHandlers.vorn.postMessage(JSON.stringify(
       { kind: "platform", name: "shortcut.register", args: {} })).then((reply) => JSON.parse(reply))`,
  );
  assert.ok(unregistered.err, JSON.stringify(unregistered));
  assert.equal(await app.execute("return window.__VORN__.app.getVersion()"), "1.0.5");
  const fn = await app.execute(
    `return window.__VORN__.invoke("read_file_content", { path: () => 1 })
       .then(() => "resolved", (e) => (e instanceof Error ? "Error: " : "string: ") + (e.message || e))`,
  );
  assert.match(fn, /^Error: .*function/);
  const ok = await app.invoke("read_file_content", { path: join(docs, "b.MD") });
  assert.deepEqual(ok, { ok: true, value: "# Bravo\n" });
  assert.equal(await app.execute("return Object.isFrozen(window.__VORN__)"), true);
});

test("local storage survives a restart", async () => {
  const token = "probe-" + Math.random().toString(36).slice(2);
  await app.execute(`localStorage.setItem("vorn-e2e-probe", arguments[0]); return true;`, token);
  const dirs = app.dirs;
  await app.stop();
  app = null;
  // WebKit writes local storage on its own schedule; the data directory is named after the app.
  assert.ok(existsSync(join(dirs.data, "com.vorn.reader")), "no data directory");
  app = await startApp({ args: [], dirs });
  await app.waitFor("return document.readyState === 'complete'");
  assert.equal(await app.execute(`return localStorage.getItem("vorn-e2e-probe")`), token);
});
