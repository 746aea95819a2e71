// Start-up benchmark: time from exec to the page's first contentful paint, and the memory of
// all the app's processes, for Vorn and for a bare WebKitGTK window showing the same page.
//
//   node bench/startup/measure.mjs BUILD_DIR PAGE_DIR DOCUMENT [RUNS]
// Every variant is started RUNS times, interleaved, each with fresh HOME/XDG dirs, through
// WebKitWebDriver (both programs enable automation the same way). Medians are printed.
import { readFileSync, readdirSync } from "node:fs";
import { join, resolve } from "node:path";
import { startApp, stopDisplay } from "../../tests/e2e/lib/harness.mjs";
import { median } from "../median.mjs";

const [buildArg, pageArg, docArg, runsArg] = process.argv.slice(2);
const build = resolve(buildArg || "build");
const pageDir = resolve(pageArg);
const doc = resolve(docArg);
const runs = Number(runsArg || 5);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const variants = [
  { name: "vorn", binary: join(build, "vorn"), args: [doc], env: {} },
  { name: "bare (defaults)", binary: join(build, "vorn-bare-window"), args: [pageDir], env: {} },
  { name: "bare (cache model: viewer)", binary: join(build, "vorn-bare-window"), args: [pageDir], env: { BARE_CACHE_MODEL: "viewer" } },
  { name: "bare (hw accel: never)", binary: join(build, "vorn-bare-window"), args: [pageDir], env: { BARE_HW_POLICY: "never" } },
];

function children(pid) {
  const out = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (ppid === pid) out.push(Number(entry));
    } catch {}
  }
  return out;
}

function descendants(pid) {
  const all = [];
  const queue = children(pid);
  while (queue.length) {
    const p = queue.shift();
    all.push(p);
    queue.push(...children(p));
  }
  return all;
}

function memoryOf(pids) {
  let rss = 0;
  let pss = 0;
  for (const pid of pids) {
    try {
      const text = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      rss += Number(/^Rss:\s+(\d+)/m.exec(text)[1]);
      pss += Number(/^Pss:\s+(\d+)/m.exec(text)[1]);
    } catch {}
  }
  return { rss: rss / 1024, pss: pss / 1024 };
}

async function once(variant) {
  const t0 = Date.now();
  const app = await startApp({ binary: variant.binary, args: variant.args, env: variant.env, build });
  try {
    let paint = null;
    for (let i = 0; i < 200 && !paint; i++) {
      paint = await app.execute(`
        const e = performance.getEntriesByType("paint").find((p) => p.name === "first-contentful-paint")
               || performance.getEntriesByType("paint")[0];
        return e ? performance.timeOrigin + e.startTime : null;`);
      if (!paint) await sleep(25);
    }
    await sleep(2000);  // let the page settle before counting memory
    const pids = descendants(app.driverPid);
    const origin = await app.execute("return performance.timeOrigin");
    return { paint: paint - t0, navigation: origin - t0, processes: pids.length, ...memoryOf(pids) };
  } finally {
    await app.stop();
  }
}


const results = new Map(variants.map((v) => [v.name, []]));
await once(variants[0]);  // warm the file cache so the first variant pays no disk reads
for (let r = 0; r < runs; r++) for (const v of variants) results.get(v.name).push(await once(v));
stopDisplay();

const summary = variants.map((v) => {
  const rs = results.get(v.name);
  return {
    name: v.name,
    paint: median(rs.map((x) => x.paint)),
    navigation: median(rs.map((x) => x.navigation)),
    rss: median(rs.map((x) => x.rss)),
    pss: median(rs.map((x) => x.pss)),
    processes: median(rs.map((x) => x.processes)),
  };
});
const floor = summary[1];
console.log(`runs: ${runs}; document: ${doc}; page: ${pageDir}`);
console.log("variant                          page starts  first paint   RSS total   PSS total  processes   paint/floor  RSS/floor  PSS/floor");
for (const s of summary) {
  console.log(
    `${s.name.padEnd(32)} ${s.navigation.toFixed(0).padStart(8)} ms ${s.paint.toFixed(0).padStart(8)} ms ${s.rss.toFixed(0).padStart(8)} MB ${s.pss.toFixed(0).padStart(8)} MB ${String(s.processes).padStart(9)}   ${(s.paint / floor.paint).toFixed(2).padStart(10)}x ${(s.rss / floor.rss).toFixed(2).padStart(8)}x ${(s.pss / floor.pss).toFixed(2).padStart(8)}x`,
  );
}
// The floor with the settings Vorn picks (no GPU: no accelerated compositing) is the goal's yardstick.
const lowered = summary.reduce((best, s) => (s.name.startsWith("bare") && s.paint < best.paint ? s : best), floor);
const vorn = summary[0];
console.log(
  `vorn / lowest floor (${lowered.name}): first paint ${(vorn.paint / lowered.paint).toFixed(2)}x, ` +
    `RSS ${(vorn.rss / lowered.rss).toFixed(2)}x, PSS ${(vorn.pss / lowered.pss).toFixed(2)}x (goal: at most 1.15x)`,
);
process.exit(0);
