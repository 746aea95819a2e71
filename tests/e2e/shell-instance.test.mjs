// The app as the desktop starts it: command-line paths that survive a start from another folder,
// one running instance that later starts hand their files to, a start without any session bus,
// and the native menu bar following the page's dark theme.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, symlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { appProcesses, processGone, startApp, tempDir } from "./lib/harness.mjs";
import { pressKeys, screenshot, waitForState } from "./page-lib.mjs";

const build = process.env.VORN_BUILD;

// Starts the executable directly, as a file manager or a shell would, and waits for its end.
function startDirectly(app, args, cwd, { timeout = 20000, env = {} } = {}) {
  return new Promise((resolveRun, reject) => {
    const child = spawn(join(build, "vorn"), args, {
      cwd,
      env: { ...app.env, PWD: cwd, VORN_AUTOMATION: "", ...env },
      stdio: "ignore",
    });
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error(`vorn ${args.join(" ")} did not end within ${timeout} ms`));
    }, timeout);
    child.on("exit", (code, signal) => {
      clearTimeout(timer);
      resolveRun({ code, signal });
    });
    child.on("error", reject);
  });
}

// The X root window's id.
function rootWindow(app) {
  const out = execFileSync("xwininfo", ["-root"], { env: { ...process.env, DISPLAY: app.display } }).toString();
  return String(Number(/Window id: (0x[0-9a-f]+)/.exec(out)[1]));
}

// Mean brightness (0..255) of a strip of the window's picture: x from 320 (right of the menu
// titles) to 600, at the height of the menu bar's middle.
function menuBarBrightness(png) {
  const out = execFileSync("convert", [png, "-crop", "280x6+320+6", "+repage", "-colorspace", "Gray", "-format", "%[fx:255*mean]", "info:"]);
  return Number(out.toString());
}

test("relative command-line paths are made absolute, keeping the folder's links; they open from another folder", async () => {
  const root = tempDir("vorn-paths-");
  mkdirSync(join(root, "real", "docs"), { recursive: true });
  writeFileSync(join(root, "real", "docs", "a.md"), "# Alpha by path\n\ntext\n");
  symlinkSync(join(root, "real"), join(root, "link"));
  const elsewhere = join(root, "elsewhere");
  mkdirSync(elsewhere);
  // Started inside the linked folder, as a shell would (its PWD keeps the link).
  const linked = join(root, "link");
  const want = join(linked, "docs", "a.md");
  let app = await startApp({ args: ["docs/a.md", "./docs/missing.md"], cwd: linked, env: { PWD: linked } });
  let dirs;
  try {
    const stored = (s) => JSON.parse(s.storage.documents || "{}").state?.openFilePaths ?? [];
    const s = await waitForState(app, (s) => s.heading === "Alpha by path" && stored(s).length === 1);
    assert.deepEqual(s.tabs, [want]);
    assert.deepEqual(stored(s), [want]);
    dirs = app.dirs;
  } finally {
    await app.stop();
  }
  app = await startApp({ dirs, cwd: elsewhere, env: { PWD: elsewhere } });
  try {
    const s = await waitForState(app, (s) => s.tabs.length === 1 && s.heading === "Alpha by path");
    assert.deepEqual(s.tabs, [want]);
    assert.doesNotMatch(s.main, /No such file or directory/);
    screenshot(app, "shell-paths-restart");
  } finally {
    await app.stop();
  }
});

test("a second start hands its files to the running window and ends; one process remains", async () => {
  const first = tempDir("vorn-first-");
  const second = tempDir("vorn-second-");
  writeFileSync(join(first, "a.md"), "# Alpha first\n");
  writeFileSync(join(second, "b.md"), "# Bravo second\n");
  writeFileSync(join(second, "c.md"), "# Charlie second\n");
  const app = await startApp({ args: ["a.md"], cwd: first, env: { PWD: first } });
  try {
    await waitForState(app, (s) => s.heading === "Alpha first");
    assert.deepEqual(appProcesses(), [app.pid]);

    // Relative to the second start's own folder; a missing file and a non-Markdown argument
    // are skipped there as at a first start.
    const run = await startDirectly(app, ["b.md", "nope.md", "notes.txt", "c.md"], second);
    assert.deepEqual(run, { code: 0, signal: null });
    const s = await waitForState(app, (s) => s.tabs.length === 3 && s.heading === "Charlie second");
    assert.deepEqual(s.tabs, [join(first, "a.md"), join(second, "b.md"), join(second, "c.md")]);
    assert.equal(s.active, join(second, "c.md"));
    assert.deepEqual(appProcesses(), [app.pid]);
    const windows = app.tryXdotool("search", "--onlyvisible", "--name", "^Vorn$").split("\n").filter(Boolean);
    assert.equal(windows.filter((id) => app.tryXdotool("getwindowname", id) === "Vorn").length, 1);
    // The files went by event: nothing stays queued for a page that starts again.
    assert.deepEqual(await app.invoke("get_pending_files"), { ok: true, value: [] });

    // A start without files only brings the window forward (here, without a window manager,
    // that means the keyboard focus); an open file just gets activated.
    const main = Number(app.windowId());
    const focused = () => Number(app.xdotool("getwindowfocus"));
    const focusComesBack = async () => {
      const end = Date.now() + 5000;
      while (focused() !== main && Date.now() < end) await new Promise((r) => setTimeout(r, 50));
      assert.equal(focused(), main);
    };
    app.xdotool("windowfocus", "--sync", rootWindow(app));
    assert.notEqual(focused(), main);
    assert.deepEqual(await startDirectly(app, [], second), { code: 0, signal: null });
    await focusComesBack();
    // The same when another program asks the instance to show itself (the desktop's Activate).
    app.xdotool("windowfocus", "--sync", rootWindow(app));
    execFileSync(
      "gdbus",
      ["call", "--session", "--dest", "com.vorn.reader", "--object-path", "/com/vorn/reader",
       "--method", "org.freedesktop.Application.Activate", "{}"],
      { env: app.env, stdio: "ignore" },
    );
    await focusComesBack();
    assert.deepEqual(await startDirectly(app, [join(second, "b.md")], first), { code: 0, signal: null });
    const again = await waitForState(app, (s) => s.active === join(second, "b.md"));
    assert.equal(again.tabs.length, 3);
    assert.deepEqual(appProcesses(), [app.pid]);
    screenshot(app, "shell-one-window");
  } finally {
    await app.stop();
  }
});

// The process that owns the application's name on the app's session bus, or null.
function nameOwnerPid(app) {
  try {
    const out = execFileSync(
      "gdbus",
      ["call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
       "--method", "org.freedesktop.DBus.GetConnectionUnixProcessID", "com.vorn.reader"],
      { env: app.env, stdio: ["ignore", "pipe", "ignore"] },
    );
    return Number(/(\d+)\D*$/.exec(out.toString())[1]);
  } catch {
    return null;
  }
}

test("a restart leaves the application's name to the new process", async () => {
  const docs = tempDir("vorn-restart-");
  writeFileSync(join(docs, "r.md"), "# Restarted\n");
  const app = await startApp({ args: [join(docs, "r.md")] });
  let successor = null;
  try {
    await waitForState(app, (s) => s.heading === "Restarted");
    assert.equal(nameOwnerPid(app), app.pid);
    await app.execute("window.__VORN__.process.relaunch(); return true;").catch(() => {});
    assert.ok(await processGone(app.pid, 10000), "the old process ends");
    const end = Date.now() + 10000;
    while (!(successor = appProcesses().find((pid) => pid !== app.pid)) && Date.now() < end) {
      await new Promise((r) => setTimeout(r, 100));
    }
    assert.ok(successor, "the restarted process runs");
    while (nameOwnerPid(app) !== successor && Date.now() < end) await new Promise((r) => setTimeout(r, 100));
    assert.equal(nameOwnerPid(app), successor);
  } finally {
    await app.stop();
    if (successor) {
      try {
        process.kill(successor, "SIGTERM");
      } catch {}
      await processGone(successor, 5000);
    }
  }
});

test("without a reachable session bus the app starts and runs on its own", async () => {
  const docs = tempDir("vorn-nobus-");
  writeFileSync(join(docs, "a.md"), "# Alone\n");
  const app = await startApp({
    args: [join(docs, "a.md")],
    env: { DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(docs, "no-bus")}` },
  });
  try {
    // Generous: where GLib and the web view give up on the bus is up to them and the machine.
    await waitForState(app, (s) => s.heading === "Alone", { timeout: 30000 });
  } finally {
    await app.stop();
  }
});

test("the native menu bar takes the dark variant while the page shows a dark theme", async () => {
  const docs = tempDir("vorn-menu-theme-");
  writeFileSync(join(docs, "t.md"), "# Menu colour\n");
  const app = await startApp({ args: [join(docs, "t.md")] });
  try {
    let s = await waitForState(app, (s) => s.heading === "Menu colour");
    const cycleUntil = async (dark) => {
      for (let i = 0; i < 12; i++) {
        s = await waitForState(app, () => true);
        if (/\bdark\b/.test(s.html) === dark) return s;
        await pressKeys(app, "ctrl+t");
        await app.waitFor(`return document.documentElement.className !== ${JSON.stringify(s.html)};`, { timeout: 5000 });
      }
      throw new Error("no " + (dark ? "dark" : "light") + " theme reached");
    };
    // The bar is repainted once GTK has the setting: wait for the picture, never a fixed time.
    const barBecomes = async (dark, name) => {
      const end = Date.now() + 10000;
      for (;;) {
        const level = menuBarBrightness(screenshot(app, name));
        if (dark ? level < 100 : level > 180) return level;
        if (Date.now() > end) throw new Error(`menu bar brightness ${level} after switching to ${name}`);
        await new Promise((r) => setTimeout(r, 200));
      }
    };
    await cycleUntil(false);
    await barBecomes(false, "shell-menu-light");
    await cycleUntil(true);
    await barBecomes(true, "shell-menu-dark");
    await cycleUntil(false);
    await barBecomes(false, "shell-menu-light-again");
  } finally {
    await app.stop();
  }
});
