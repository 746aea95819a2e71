// End-to-end harness: runs the real Vorn executable under Xvfb, driven by WebKitWebDriver.
//
// API (all async unless noted):
//   const app = await startApp({ args, env, dirs, build, cwd, splash })
//       The app runs with VORN_AUTOMATION=1 and VORN_BENCH_MARKS=1 (performance marks on).
//       Starts Xvfb and a private session bus (once per test process each: the display chosen
//       by -displayfd, the bus a dbus-daemon of its own, so apps of other test processes never
//       hand files to each other), a WebKitWebDriver on a free port and, through a WebDriver
//       session, the app with `args`, in the folder `cwd` (default: the test's own). Every start
//       gets its own temporary HOME and XDG data/cache/config dirs unless `dirs` (from an
//       earlier app.dirs) is given to reuse them, e.g. to restart with the same local storage.
//       `splash: true` keeps the first-run splash open (it is closed otherwise, as a reader would).
//       `build` defaults to $VORN_BUILD or <repo>/build; `binary` (default <build>/vorn) starts
//       another WebKitGTK program that supports WebDriver the same way (benchmarks).
//   app.execute(body, ...args)      runs `body` (a function body string; `arguments` holds args)
//                                   in the page and answers its return value (awaits promises).
//   app.invoke(command, args)       calls a command through window.__VORN__.invoke; answers
//                                   { ok: true, value } or { ok: false, error } (the rejection:
//                                   a string, or "Error: message" when it was an Error).
//   app.waitFor(body, { timeout })  polls execute(body) until it answers a truthy value.
//   app.listen(event)               starts recording an event in the page; app.events(event)
//                                   answers the payloads recorded so far.
//   app.screenshot(name)            saves a PNG of the page under <build>/e2e-artifacts/. It does not
//                                   answer while a modal GTK dialog is open: close dialogs first.
//   app.windowId()                  the X window id of the main window (xdotool).
//   app.otherWindows()              ids of other visible windows (dialogs the page opened).
//   app.dismissDialogs()            presses Escape in each of those windows.
//   app.key(...keys)                focuses the window and types xdotool key names ("ctrl+o").
//   app.geometry()                  { width, height } of the main window from xdotool.
//   app.xdotool(...args)            runs xdotool on the app's display; answers its stdout.
//   app.tryXdotool(...args)         the same, answering "" when xdotool fails.
//   The driver's and the app's output: <build>/e2e-artifacts/app-<pid>-<port>.log.
//   app.stop()                      ends the session, the app and the driver, and waits until the
//                                   app's process is gone (it no longer holds the bus name).
//   app.dirs, app.display           the temporary dirs and the DISPLAY value.
//   app.env                         the environment the app runs in (display, bus, dirs), for
//                                   starting a second process of it directly.
//   app.pid                         the app's process id.
//   app.driverPid                   the driver's pid; the app and its web processes descend from it.
//   newDirs()                       fresh HOME/XDG dirs, to prepare before startApp({ dirs }).
//   recordingLinkHandler(dirs, folder)  links opened by the default handler are written to a file.
//   tempDir(prefix)                 a fresh temporary folder (removed when the process exits).
//   stopDisplay()                   stops Xvfb (also done at process exit).
//   appProcesses(binary)            pids of running processes of `binary` (default <build>/vorn)
//                                   started by this test process's harness.
//   processGone(pid, timeout)       waits until pid has ended; answers whether it did.
import { spawn, execFileSync } from "node:child_process";
import { closeSync, existsSync, mkdtempSync, mkdirSync, openSync, readFileSync, readdirSync, readlinkSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve, dirname } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
export const repoRoot = resolve(here, "../../..");
const buildDir = () => resolve(process.env.VORN_BUILD || join(repoRoot, "build"));

const cleanups = [];
process.on("exit", () => {
  for (const fn of cleanups.reverse()) {
    try {
      fn();
    } catch {}
  }
});

export function tempDir(prefix = "vorn-e2e-") {
  const dir = mkdtempSync(join(tmpdir(), prefix));
  cleanups.push(() => rmSync(dir, { recursive: true, force: true }));
  return dir;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// ---- Xvfb --------------------------------------------------------------------------------
let display = null;
let xvfb = null;

async function startDisplay() {
  if (display) return display;
  xvfb = spawn("Xvfb", ["-displayfd", "1", "-screen", "0", "1920x1200x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "pipe", "ignore"],
  });
  cleanups.push(() => xvfb && xvfb.kill());
  display = await new Promise((resolveDisplay, reject) => {
    let text = "";
    xvfb.stdout.on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) {
        // Xvfb must not keep the test process alive; it is killed when the process exits.
        xvfb.stdout.destroy();
        xvfb.unref();
        resolveDisplay(":" + text.trim());
      }
    });
    xvfb.on("exit", (code) => reject(new Error("Xvfb exited with " + code)));
  });
  return display;
}

export function stopDisplay() {
  if (xvfb) xvfb.kill();
  xvfb = null;
  display = null;
}

// ---- Session bus ---------------------------------------------------------------------------
// A bus of this test process only. Its configuration starts no services on demand, so nothing
// outlives the test (the desktop's own services are not wanted here).
let bus = null;
let busDaemon = null;

async function startBus() {
  if (bus) return bus;
  const dir = tempDir("vorn-bus-");
  const config = join(dir, "bus.conf");
  writeFileSync(
    config,
    `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=${dir}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`,
  );
  busDaemon = spawn("dbus-daemon", [`--config-file=${config}`, "--nofork", "--nopidfile", "--print-address=1"], {
    stdio: ["ignore", "pipe", "ignore"],
  });
  cleanups.push(() => busDaemon && busDaemon.kill());
  bus = await new Promise((resolveBus, reject) => {
    let text = "";
    busDaemon.stdout.on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) {
        busDaemon.stdout.destroy();
        busDaemon.unref();
        resolveBus(text.trim());
      }
    });
    busDaemon.on("exit", (code) => reject(new Error("dbus-daemon exited with " + code)));
  });
  return bus;
}

// Running processes whose executable is `binary` and whose session bus is this process's.
export function appProcesses(binary = join(buildDir(), "vorn")) {
  const pids = [];
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      if (readlinkSync(`/proc/${name}/exe`) !== binary) continue;
      const environ = readFileSync(`/proc/${name}/environ`, "utf8").split("\0");
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      if (/\) Z /.test(stat)) continue; // ended, not yet reaped
      if (bus && environ.includes(`DBUS_SESSION_BUS_ADDRESS=${bus}`)) pids.push(Number(name));
    } catch {}
  }
  return pids;
}

export async function processGone(pid, timeout = 10000) {
  const end = Date.now() + timeout;
  for (;;) {
    let alive = false;
    try {
      alive = existsSync(`/proc/${pid}`) && !/\) Z /.test(readFileSync(`/proc/${pid}/stat`, "utf8"));
    } catch {}
    if (!alive) return true;
    if (Date.now() > end) return false;
    await sleep(50);
  }
}

function freePort() {
  return new Promise((res, rej) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => res(port));
    });
    server.on("error", rej);
  });
}

// ---- WebDriver ---------------------------------------------------------------------------
async function wd(base, method, path, body) {
  const response = await fetch(base + path, {
    method,
    headers: { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const json = await response.json().catch(() => ({}));
  if (!response.ok) {
    const v = json.value || {};
    throw new Error(`WebDriver ${method} ${path}: ${v.error || response.status}: ${v.message || ""}`);
  }
  return json.value;
}

// Fresh HOME and XDG dirs for one app (or several starts of it).
export function newDirs() {
  const home = tempDir("vorn-home-");
  const dirs = {
    home,
    data: join(home, "data"),
    cache: join(home, "cache"),
    config: join(home, "config"),
    runtime: join(home, "runtime"),
  };
  for (const d of Object.values(dirs)) mkdirSync(d, { recursive: true, mode: 0o700 });
  return dirs;
}

// Makes, in the app's `dirs`, the default handler for web and mail links one that only writes
// each address it is given into a file in `folder`; answers that file's path.
export function recordingLinkHandler(dirs, folder) {
  const opened = join(folder, "opened.txt");
  const handler = join(folder, "handler.sh");
  writeFileSync(handler, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`, { mode: 0o755 });
  mkdirSync(join(dirs.data, "applications"), { recursive: true });
  writeFileSync(
    join(dirs.data, "applications", "vorn-e2e-links.desktop"),
    `[Desktop Entry]\nType=Application\nName=Links\nExec=${handler} %u\n` +
      "MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;\n",
  );
  writeFileSync(
    join(dirs.config, "mimeapps.list"),
    "[Default Applications]\n" +
      ["http", "https", "mailto"].map((s) => `x-scheme-handler/${s}=vorn-e2e-links.desktop\n`).join(""),
  );
  return opened;
}

export async function startApp({ args = [], env = {}, dirs = null, build = buildDir(), binary = null, cwd, splash = false } = {}) {
  const disp = await startDisplay();
  const busAddress = await startBus();
  if (!dirs) dirs = newDirs();
  const port = await freePort();
  const driverEnv = {
    ...process.env,
    DISPLAY: disp,
    HOME: dirs.home,
    XDG_DATA_HOME: dirs.data,
    XDG_CACHE_HOME: dirs.cache,
    XDG_CONFIG_HOME: dirs.config,
    XDG_RUNTIME_DIR: dirs.runtime,
    DBUS_SESSION_BUS_ADDRESS: busAddress,
    VORN_AUTOMATION: "1",
    // The renderer's "vorn:document-*" performance marks, which tests wait on.
    VORN_BENCH_MARKS: "1",
    ...env,
  };
  // The driver's and the app's output go to a log beside the screenshots.
  const artifacts = join(build, "e2e-artifacts");
  mkdirSync(artifacts, { recursive: true });
  const log = openSync(join(artifacts, `app-${process.pid}-${port}.log`), "w");
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], { env: driverEnv, cwd, stdio: ["ignore", log, log] });
  closeSync(log);
  driver.unref();
  const killDriver = () => driver.exitCode === null && driver.kill();
  cleanups.push(killDriver);
  const base = `http://127.0.0.1:${port}`;
  for (let i = 0; ; i++) {
    try {
      await wd(base, "GET", "/status");
      break;
    } catch (e) {
      if (i > 100) throw new Error("WebKitWebDriver did not start");
      await sleep(50);
    }
  }
  const session = await wd(base, "POST", "/session", {
    capabilities: {
      alwaysMatch: {
        "webkitgtk:browserOptions": { binary: binary || join(build, "vorn"), args },
      },
    },
  });
  const sid = session.sessionId;
  const recorded = new Set();
  const executable = binary || join(build, "vorn");
  // The app is the driver's child that runs the executable.
  let appPid = null;
  try {
    appPid =
      execFileSync("pgrep", ["-P", String(driver.pid)])
        .toString()
        .split("\n")
        .filter(Boolean)
        .map(Number)
        .find((pid) => readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0")[0] === executable) ?? null;
  } catch {}

  const app = {
    dirs,
    display: disp,
    driverPid: driver.pid,
    pid: appPid,
    env: driverEnv,
    async execute(body, ...scriptArgs) {
      return wd(base, "POST", `/session/${sid}/execute/sync`, { script: body, args: scriptArgs });
    },
    async invoke(command, commandArgs) {
      return app.execute(
        `return window.__VORN__.invoke(arguments[0], arguments[1]).then(
           (value) => ({ ok: true, value }),
           (error) => ({ ok: false, error: typeof error === "string" ? error : "Error: " + (error && error.message) }));`,
        command,
        commandArgs === undefined ? {} : commandArgs,
      ).then((r) => r);
    },
    async waitFor(body, { timeout = 10000, interval = 100 } = {}) {
      const end = Date.now() + timeout;
      for (;;) {
        let value;
        try {
          value = await app.execute(body);
        } catch (error) {
          // A poll that races a reload of the page is cut off by the unload; ask again.
          if (!/no such frame|unload|JavaScript execution context/i.test(String(error && error.message))) throw error;
        }
        if (value) return value;
        if (Date.now() > end) throw new Error("timed out waiting for: " + body);
        await sleep(interval);
      }
    },
    async listen(event) {
      recorded.add(event);
      await app.execute(
        `window.__e2eEvents = window.__e2eEvents || {};
         const name = arguments[0];
         window.__e2eEvents[name] = window.__e2eEvents[name] || [];
         return window.__VORN__.listen(name, (e) => window.__e2eEvents[name].push(e.payload)).then(() => true);`,
        event,
      );
    },
    async events(event) {
      return app.execute(`return (window.__e2eEvents && window.__e2eEvents[arguments[0]]) || [];`, event);
    },
    async screenshot(name) {
      // Without accelerated compositing WebKit takes the picture at the next repaint, which a
      // still page never makes: nudge one with an invisible change until the picture arrives.
      let done = false;
      const shot = wd(base, "GET", `/session/${sid}/screenshot`).finally(() => (done = true));
      for (let i = 0; i < 50 && !done; i++) {
        await Promise.race([shot.catch(() => {}), sleep(200)]);
        if (done) break;
        await app.execute(`const d = document.createElement("div");
          d.style.cssText = "position:fixed;left:0;top:0;width:1px;height:1px;opacity:0.01;pointer-events:none";
          document.documentElement.appendChild(d);
          requestAnimationFrame(() => requestAnimationFrame(() => d.remove()));
          return true;`).catch(() => {});
      }
      const png = await shot;
      mkdirSync(artifacts, { recursive: true });
      const file = join(artifacts, `${name}.png`);
      writeFileSync(file, Buffer.from(png, "base64"));
      return file;
    },
    xdotool(...xargs) {
      return execFileSync("xdotool", xargs.map(String), { env: { ...process.env, DISPLAY: disp } })
        .toString()
        .trim();
    },
    tryXdotool(...xargs) {
      try {
        return app.xdotool(...xargs);
      } catch {
        return "";
      }
    },
    windowId() {
      // xdotool matches names case-insensitively; GTK's hidden leader window is called "vorn".
      for (let i = 0; i < 100; i++) {
        const ids = app.tryXdotool("search", "--onlyvisible", "--name", "^Vorn$").split("\n").filter(Boolean);
        const exact = ids.filter((id) => app.tryXdotool("getwindowname", id) === "Vorn");
        if (exact.length) return exact[exact.length - 1];
        execFileSync("sleep", ["0.05"]);
      }
      throw new Error("no window named Vorn");
    },
    // Visible top-level windows other than the main one (dialogs), as X window ids.
    otherWindows() {
      const main = app.windowId();
      // Windows of the app: its dialogs carry its class; skip GTK's tiny helper windows. Windows
      // may vanish between two calls, so every look-up tolerates that.
      const ids = app.tryXdotool("search", "--onlyvisible", "--class", "^vorn$").split("\n").filter(Boolean);
      return ids.filter((id) => {
        if (id === main) return false;
        const out = app.tryXdotool("getwindowgeometry", "--shell", id);
        const size = (k) => Number((new RegExp(`^${k}=(\\d+)`, "m").exec(out) || [0, 0])[1]);
        return size("WIDTH") > 50 && size("HEIGHT") > 50;
      });
    },
    // Closes dialogs the page opened (Escape in each), so that keys reach the main window again.
    dismissDialogs() {
      for (const id of app.otherWindows()) {
        try {
          app.xdotool("windowfocus", "--sync", id);
          app.xdotool("key", "Escape");
        } catch {}
      }
    },
    async key(...keys) {
      const id = app.windowId();
      app.xdotool("windowfocus", "--sync", id);
      for (const k of keys) app.xdotool("key", "--clearmodifiers", k);
    },
    geometry() {
      const out = app.xdotool("getwindowgeometry", "--shell", app.windowId());
      const value = (k) => Number(new RegExp(`^${k}=(\\d+)`, "m").exec(out)[1]);
      return { width: value("WIDTH"), height: value("HEIGHT") };
    },
    // The first-run splash is a modal that takes every click; most tests are about what lies
    // beneath it, so it is closed the way a reader closes it unless `splash` keeps it.
    async closeSplash() {
      const end = Date.now() + 10000;
      for (;;) {
        const state = await app
          .execute(
            `const b = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Get Started');
             if (b) { b.click(); return 'clicked'; }
             const open = !!document.querySelector('[data-testid="modal-overlay"]');
             return localStorage.getItem('vorn-splash-shown') && !open ? 'none' : 'waiting';`,
          )
          .catch(() => "waiting");
        if (state === "none") return;
        if (Date.now() > end) throw new Error("the first-run splash never settled");
        await sleep(100);
      }
    },
    async stop() {
      try {
        await wd(base, "DELETE", `/session/${sid}`);
      } catch {}
      killDriver();
      await sleep(200);
      // A restart must not find this process still holding the application's bus name.
      if (appPid && !(await processGone(appPid, 10000))) {
        try {
          process.kill(appPid, "SIGKILL");
        } catch {}
        await processGone(appPid, 5000);
      }
    },
  };
  if (!binary && !splash) await app.closeSplash();
  return app;
}
