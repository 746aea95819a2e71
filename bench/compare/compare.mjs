// Vorn beside a bare window (GTK + WebKitGTK showing cmark-gfm's own HTML of the same file, with
// Vorn's web-view settings), interleaved, on generated documents of 2 KB, 200 KB and 5 MB.
//   node bench/compare/compare.mjs [--runs N] [--sizes 2000,200000,5000000] [--window 30]
// Figures (medians over the runs; "ratio" is Vorn / bare in the same run set):
//   first screen  - launch to the document's first screenful in the page (Vorn: its mark; bare:
//                   the first contentful paint)
//   busy until    - launch to the whole document in the page and the processes idle (the end of
//                   the last 250 ms with more than 20 % of a core busy)
//   cpu           - CPU time of all the program's processes in the first `--window` seconds
//   pss idle      - PSS of all its processes at the end of that window
//   keys          - 40 Page_Down presses 50 ms apart: the longest gap between frames, and how
//                   long after the last key the scrolling came to rest; "while drawing" presses
//                   them as soon as the first screen shows (5 MB only)
//   reloads       - Vorn only (5 MB): PSS after the first load and after each of 5 live reloads
// Vorn runs as a returning reader's (first-run splash seen), in fresh folders each time.
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { execFileSync } from "node:child_process";
import { cpSync } from "node:fs";
import { newDirs, startApp, stopDisplay, tempDir } from "../../tests/e2e/lib/harness.mjs";
import { generate } from "../render/gen-doc.mjs";
import { descendants, stat } from "./procs.mjs";
import { median } from "../median.mjs";
import { option } from "../options.mjs";

const runs = Number(option("--runs", "3"));
const sizes = option("--sizes", "2000,200000,5000000").split(",").map(Number);
const windowS = Number(option("--window", "30"));
const build = process.env.VORN_BUILD;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const ticksPerS = Number(execFileSync("getconf", ["CLK_TCK"]).toString().trim()) || 100;
const bootTime = Number(/^btime (\d+)$/m.exec(readFileSync("/proc/stat", "utf8"))[1]);

// ---- processes -----------------------------------------------------------------------------

/** CPU seconds per process (own and reaped children), remembered once seen. */
function cpuSampler(root) {
  const seen = new Map();
  return () => {
    for (const pid of descendants(root)) {
      try {
        const f = stat(pid);
        seen.set(pid, (Number(f[11]) + Number(f[12]) + Number(f[13]) + Number(f[14])) / ticksPerS);
      } catch {}
    }
    let total = 0;
    for (const v of seen.values()) total += v;
    return total;
  };
}

function pssMb(root) {
  let pss = 0;
  for (const pid of descendants(root)) {
    try {
      pss += Number(/^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"))[1]);
    } catch {}
  }
  return pss / 1024;
}

/** Epoch ms at which the program (the driver's child running `binary`) started. */
function launchOf(driverPid, binary) {
  for (const pid of descendants(driverPid)) {
    try {
      const cmd = readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0");
      if (cmd[0] !== binary) continue;
      return (bootTime + Number(stat(pid)[19]) / ticksPerS) * 1000;
    } catch {}
  }
  throw new Error(`${binary} not found`);
}

// ---- the page --------------------------------------------------------------------------------
// Vorn's first screen is its mark (its page paints a loading screen before the document); the
// bare window's is its first contentful paint.
const FIRST_SCREEN = {
  vorn: `
  const shown = performance.getEntriesByName("vorn:document-shown")[0];
  return shown ? performance.timeOrigin + shown.startTime : null;`,
  bare: `
  const paint = performance.getEntriesByType("paint").find((p) => p.name === "first-contentful-paint");
  return paint && document.body && document.body.childElementCount > 0 ? performance.timeOrigin + paint.startTime : null;`,
};
const RENDERED = `
  if (!document.querySelector("article.markdown-content")) {
    const nav = performance.getEntriesByType("navigation")[0];
    return nav && nav.loadEventEnd > 0 ? performance.timeOrigin + nav.loadEventEnd : null;
  }
  const e = performance.getEntriesByName("vorn:document-rendered");
  return e.length ? performance.timeOrigin + e[e.length - 1].startTime : null;`;
const SETTLED_MORE_THAN = (n) => `return performance.getEntriesByName("vorn:document-settled").length > ${n}`;
// Records every frame and the scroll offset of what scrolls the document; keydown times too.
const RECORD = `
  const scroller = document.querySelector("[data-testid=scroll-container]") || document.scrollingElement;
  const rec = { frames: [], keys: [] };
  window.__benchRecord = rec;
  addEventListener("keydown", (e) => rec.keys.push(performance.now()), true);
  const tick = (t) => { rec.frames.push([performance.now(), scroller.scrollTop]); if (!rec.stop) requestAnimationFrame(tick); };
  requestAnimationFrame(tick);
  return true;`;
const RESULT = `
  const rec = window.__benchRecord;
  rec.stop = true;
  return rec;`;

function windowIdOf(app, name) {
  for (let i = 0; i < 100; i++) {
    const ids = app.tryXdotool("search", "--onlyvisible", "--name", `^${name}$`).split("\n").filter(Boolean);
    if (ids.length) return ids[ids.length - 1];
    execFileSync("sleep", ["0.05"]);
  }
  throw new Error(`no window ${name}`);
}

/** 40 Page_Down presses 50 ms apart; the longest frame gap and the rest after the last key (ms). */
async function pressKeys(app, windowName) {
  await app.execute(RECORD);
  // The harness knows Vorn's window among GTK's helper windows of the same name.
  const id = windowName === "Vorn" ? app.windowId() : windowIdOf(app, windowName);
  app.xdotool("windowfocus", "--sync", id);
  // A pointer over the document, as a reader's would be; no click.
  const keys = Array(40).fill("Page_Down");
  app.xdotool("key", "--delay", "50", ...keys);
  await sleep(3000);
  const rec = await app.execute(RESULT);
  if (rec.keys.length === 0) return { gap: NaN, rest: NaN, moved: false };
  const first = rec.keys[0];
  const last = rec.keys[rec.keys.length - 1];
  let gap = 0;
  let restAt = last;
  const frames = rec.frames.filter(([t]) => t >= first);
  for (let i = 1; i < frames.length; i++) {
    gap = Math.max(gap, frames[i][0] - frames[i - 1][0]);
    if (frames[i][1] !== frames[i - 1][1]) restAt = frames[i][0];
  }
  // The gap that counts ends once scrolling is at rest.
  gap = 0;
  for (let i = 1; i < frames.length && frames[i - 1][0] <= restAt; i++) gap = Math.max(gap, frames[i][0] - frames[i - 1][0]);
  const moved = rec.frames.length > 1 && rec.frames[rec.frames.length - 1][1] > rec.frames[0][1];
  return { gap, rest: restAt - last, moved, keysSeen: rec.keys.length };
}

const variants = {
  vorn: (file) => ({ binary: join(build, "vorn"), args: [file], window: "Vorn" }),
  bare: (file) => ({ binary: join(build, "vorn-bare-window"), args: ["--markdown", file], window: "Bare" }),
};

// Vorn starts as a returning reader's would: its first-run splash was seen and closed once (a
// modal over the page, with its blurred backdrop redrawn in every frame, is not what is measured)
// and the page has kept what it found out about the system's fonts.
let returningReader = null;
async function readerDirs() {
  if (!returningReader) {
    const first = await startApp({ args: [], build });
    returningReader = first.dirs;
    // What the page keeps after a while of reading: which fonts of its lists this system has.
    await first.waitFor(`return !!localStorage.getItem("vorn-font-families")`, { timeout: 20000 });
    await first.stop();
  }
  // A fresh copy each time: no session of an earlier run is restored.
  const dirs = newDirs();
  for (const k of ["data", "cache", "config"]) cpSync(returningReader[k], dirs[k], { recursive: true });
  return dirs;
}

async function start(variant, file) {
  const v = variants[variant](file);
  const dirs = variant === "vorn" ? await readerDirs() : null;
  const app = await startApp({ binary: v.binary, args: v.args, build, dirs });
  return { app, v, launched: launchOf(app.driverPid, v.binary) };
}

/** Launch, sample CPU for the window, then memory and (on idle) the keys. */
async function figures(variant, file, keys) {
  const { app, v, launched } = await start(variant, file);
  try {
    const cpu = cpuSampler(app.driverPid);
    const samples = [];
    while (Date.now() < launched + windowS * 1000) {
      samples.push([Date.now(), cpu()]);
      await sleep(250);
    }
    let busyEnd = launched;
    for (let i = 1; i < samples.length; i++) {
      const used = samples[i][1] - samples[i - 1][1];
      const wall = (samples[i][0] - samples[i - 1][0]) / 1000;
      if (used > 0.2 * wall) busyEnd = samples[i][0];
    }
    const cpuTotal = samples[samples.length - 1][1];
    const shown = await app.execute(FIRST_SCREEN[variant]);
    const rendered = await app.execute(RENDERED);
    const pss = pssMb(app.driverPid);
    const k = keys ? await pressKeys(app, v.window) : null;
    return {
      first: shown - launched,
      busy: Math.max(busyEnd, rendered ?? Infinity) - launched,
      cpu: cpuTotal,
      pss,
      gap: k?.gap ?? NaN,
      rest: k?.rest ?? NaN,
      moved: k?.moved,
    };
  } finally {
    await app.stop();
  }
}

/** The keys as soon as the first screen shows. */
async function keysWhileDrawing(variant, file) {
  const { app, v } = await start(variant, file);
  try {
    await app.waitFor(FIRST_SCREEN[variant], { timeout: 60000 });
    const k = await pressKeys(app, v.window);
    const complete = await app.execute(RENDERED);
    return { ...k, drawnBeforeRest: complete !== null };
  } finally {
    await app.stop();
  }
}

async function idleAfter(app, ms = 1500) {
  const cpu = cpuSampler(app.driverPid);
  let last = cpu();
  let quiet = 0;
  const end = Date.now() + 60000;
  while (quiet < ms && Date.now() < end) {
    await sleep(250);
    const now = cpu();
    quiet = now - last > 0.025 ? 0 : quiet + 250;
    last = now;
  }
}

async function reloads(file) {
  const { app } = await start("vorn", file);
  try {
    await app.waitFor(`return performance.getEntriesByName("vorn:document-settled").length > 0`, { timeout: 120000 });
    await idleAfter(app);
    const out = [pssMb(app.driverPid)];
    const text = readFileSync(file, "utf8");
    for (let i = 1; i <= 5; i++) {
      writeFileSync(file, `${text}\nReload ${i}.\n`);
      await app.waitFor(SETTLED_MORE_THAN(i), { timeout: 120000 });
      await idleAfter(app);
      out.push(pssMb(app.driverPid));
    }
    writeFileSync(file, text);
    return out;
  } finally {
    await app.stop();
  }
}


const dir = tempDir("vorn-bench-compare-");
const files = new Map();
for (const size of sizes) {
  const file = join(dir, `doc-${size}.md`);
  writeFileSync(file, generate(size));
  files.set(size, file);
}
// One throw-away start of each warms the display server and the file caches.
for (const variant of ["vorn", "bare"]) {
  const { app } = await start(variant, files.get(sizes[0]));
  await sleep(3000);
  await app.stop();
}

const results = new Map();
for (let r = 0; r < runs; r++) {
  for (const size of sizes) {
    for (const variant of ["vorn", "bare"]) {
      const x = await figures(variant, files.get(size), size >= 1e6 || r === 0);
      const key = `${variant}:${size}`;
      if (!results.has(key)) results.set(key, []);
      results.get(key).push(x);
      console.log(`  run ${r + 1} ${variant} ${(size / 1e3).toFixed(0)} KB: ` + Object.entries(x).map(([k, v]) => `${k} ${typeof v === "number" ? v.toFixed(k === "cpu" ? 2 : 0) : v}`).join(", "));
    }
  }
}
const big = sizes.filter((s) => s >= 1e6).at(-1);
const drawing = { vorn: [], bare: [] };
if (big) {
  for (let r = 0; r < runs; r++)
    for (const variant of ["vorn", "bare"]) {
      const k = await keysWhileDrawing(variant, files.get(big));
      drawing[variant].push(k);
      console.log(`  keys while drawing ${variant}: gap ${k.gap.toFixed(0)} ms, rest +${k.rest.toFixed(0)} ms, moved ${k.moved}, keys seen ${k.keysSeen}, drawn before rest ${k.drawnBeforeRest}`);
    }
}
const reloadPss = big ? await reloads(files.get(big)) : [];
stopDisplay();

const fmt = (v, d = 0) => (Number.isNaN(v) ? "-" : v.toFixed(d));
console.log(`\nVorn beside the bare window (cmark-gfm HTML, same web-view settings); medians of ${runs} interleaved runs`);
console.log("size     figure                      vorn        bare       ratio");
for (const size of sizes) {
  const m = (variant, k) => median(results.get(`${variant}:${size}`).map((x) => x[k]));
  const rows = [
    ["first screen (ms)", "first", 0],
    ["busy until (ms)", "busy", 0],
    [`CPU first ${windowS} s (s)`, "cpu", 2],
    ["PSS at idle (MB)", "pss", 0],
    ["keys: longest frame gap (ms)", "gap", 0],
    ["keys: at rest after last (ms)", "rest", 0],
  ];
  for (const [label, k, d] of rows) {
    const a = m("vorn", k);
    const b = m("bare", k);
    console.log(`${(size / 1e3).toFixed(0).padStart(5)} KB ${label.padEnd(28)} ${fmt(a, d).padStart(8)}  ${fmt(b, d).padStart(10)}  ${fmt(a / b, 2).padStart(8)}x`);
  }
}
if (big) {
  const g = (variant, k) => median(drawing[variant].map((x) => x[k]));
  console.log(`${(big / 1e3).toFixed(0).padStart(5)} KB keys while drawing: gap (ms)   ${fmt(g("vorn", "gap")).padStart(8)}  ${fmt(g("bare", "gap")).padStart(10)}  ${fmt(g("vorn", "gap") / g("bare", "gap"), 2).padStart(8)}x`);
  console.log(`${(big / 1e3).toFixed(0).padStart(5)} KB keys while drawing: rest (ms)  ${fmt(g("vorn", "rest")).padStart(8)}  ${fmt(g("bare", "rest")).padStart(10)}  ${fmt(g("vorn", "rest") / g("bare", "rest"), 2).padStart(8)}x`);
  console.log(`${(big / 1e3).toFixed(0).padStart(5)} KB Vorn PSS, first load then 5 live reloads (MB): ${reloadPss.map((x) => x.toFixed(0)).join(", ")} (last/first ${(reloadPss.at(-1) / reloadPss[0]).toFixed(2)}x)`);
}
process.exit(0);
