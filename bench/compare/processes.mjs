// Where the memory is: Vorn (one or more builds, e.g. main's and a branch's) beside the bare
// window, interleaved, on one generated document; after the window, each process's PSS split
// into anonymous (the process's own: heaps, JIT code) and file-backed pages (libraries, shared
// with every other process that maps them, so it drifts with what else runs on the machine),
// and its CPU time. Compare builds by their anonymous figures first.
//   node bench/compare/processes.mjs [--builds build,other-build] [--size 2000] [--runs 2]
//        [--window 30] [--doc FILE]
// Vorn runs as a returning reader's (first-run splash seen), in fresh folders each time.
import { cpSync, readFileSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { execFileSync } from "node:child_process";
import { newDirs, startApp, stopDisplay, tempDir } from "../../tests/e2e/lib/harness.mjs";
import { generate } from "../render/gen-doc.mjs";
import { descendants, stat } from "./procs.mjs";
import { median } from "../median.mjs";
import { option } from "../options.mjs";

const builds = option("--builds", process.env.VORN_BUILD || "build").split(",").map((b) => resolve(b));
const size = Number(option("--size", "2000"));
const runs = Number(option("--runs", "2"));
const windowS = Number(option("--window", "30"));
const doc = option("--doc", null);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const ticksPerS = Number(execFileSync("getconf", ["CLK_TCK"]).toString().trim()) || 100;


/** MB per figure and process kind (the driver is not the program's). */
function snapshot(root) {
  const out = {};
  for (const pid of descendants(root)) {
    try {
      const name = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
      if (name === "WebKitWebDriver") continue;
      const kind = name.startsWith("WebKit") ? name : "ui";
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      const kb = (k) => Number((new RegExp(`^${k}:\\s+(\\d+)`, "m").exec(rollup) || [0, 0])[1]) / 1024;
      const f = stat(pid);
      const add = (k, v) => (out[k] = (out[k] ?? 0) + v);
      add(`${kind} pss`, kb("Pss"));
      add(`${kind} anon`, kb("Pss_Anon"));
      add(`${kind} file`, kb("Pss_File"));
      add("total pss", kb("Pss"));
      add("total anon", kb("Pss_Anon"));
      add("cpu", (Number(f[11]) + Number(f[12])) / ticksPerS);
    } catch {}
  }
  return out;
}

const dir = tempDir("vorn-bench-processes-");
const file = join(dir, `doc-${size}.md`);
writeFileSync(file, doc ? readFileSync(doc, "utf8") : generate(size));

const returning = new Map();
async function readerDirs(build) {
  if (!returning.has(build)) {
    const first = await startApp({ args: [], build });
    returning.set(build, first.dirs);
    await first.stop();
  }
  const dirs = newDirs();
  for (const k of ["data", "cache", "config"]) cpSync(returning.get(build)[k], dirs[k], { recursive: true });
  return dirs;
}

const variants = [
  ...builds.map((build) => ({ label: `vorn ${build}`, build, binary: join(build, "vorn"), args: [file], reader: true })),
  { label: "bare", build: builds[0], binary: join(builds[0], "vorn-bare-window"), args: ["--markdown", file], reader: false },
];
const results = new Map(variants.map((v) => [v.label, []]));
for (let r = 0; r < runs; r++) {
  for (const v of variants) {
    const dirs = v.reader ? await readerDirs(v.build) : null;
    const started = Date.now();
    const app = await startApp({ binary: v.binary, args: v.args, build: v.build, dirs });
    try {
      await sleep(Math.max(0, windowS * 1000 - (Date.now() - started)));
      const s = snapshot(app.driverPid);
      results.get(v.label).push(s);
      console.log(`  run ${r + 1} ${v.label}: PSS ${s["total pss"].toFixed(0)} MB (anon ${s["total anon"].toFixed(0)}), cpu ${s.cpu.toFixed(2)} s`);
    } finally {
      await app.stop();
    }
  }
}
stopDisplay();

const figures = [...new Set([...results.values()].flatMap((list) => list.flatMap((s) => Object.keys(s))))].sort();
console.log(`\nMedians of ${runs} interleaved runs, ${size} bytes, after ${windowS} s (MB; cpu in s)`);
console.log("figure".padEnd(28) + variants.map((v) => v.label.split("/").slice(-2).join("/").padStart(20)).join(""));
for (const f of figures) {
  const row = variants.map((v) => median(results.get(v.label).map((s) => s[f] ?? 0)));
  console.log(f.padEnd(28) + row.map((x) => x.toFixed(f === "cpu" ? 2 : 1).padStart(20)).join(""));
}
process.exit(0);
