// Render benchmark: launches Vorn with a generated document and reads the page's own marks.
//   node bench/render/bench-render.mjs [--runs N] [--sizes 200000,5000000]
// Figures per size (medians over the runs, ms from the launch of the process):
//   shown    - the first screenful of the document is in the page (readable)
//   rendered - every top-level block of the document is in the page (highlighting may go on)
//   settled  - every code block highlighted, formula typeset and diagram drawn: the page is idle
//   task     - the longest the page's thread was busy at a stretch after the document first
//              showed (how late a 20 ms timer fired): the page's longest main-thread task
//   frame    - the longest gap between animation frames in the same time (painting included)
//   slice    - the longest slice of block work (typesetting) run in one task
import { readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { execFileSync } from "node:child_process";
import { startApp, stopDisplay, tempDir } from "../../tests/e2e/lib/harness.mjs";
import { generate } from "./gen-doc.mjs";
import { median } from "../median.mjs";
import { option } from "../options.mjs";

const runs = Number(option("--runs", "3"));
const sizes = option("--sizes", "200000,5000000").split(",").map(Number);

const clockTicks = Number(execFileSync("getconf", ["CLK_TCK"]).toString().trim()) || 100;
const bootTime = Number(/^btime (\d+)$/m.exec(readFileSync("/proc/stat", "utf8"))[1]);

/** Start time (epoch ms, 10 ms resolution) of the Vorn process that has `file` on its command line. */
function launchTime(file) {
  for (const pid of readdirSync("/proc")) {
    if (!/^\d+$/.test(pid)) continue;
    let cmd;
    try {
      cmd = readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0");
    } catch {
      continue;
    }
    if (!cmd[0]?.endsWith("/vorn") || !cmd.includes(file)) continue;
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    const startTicks = Number(fields[19]); // field 22 of stat
    return (bootTime + startTicks / clockTicks) * 1000;
  }
  throw new Error("Vorn process not found");
}

const MARKS = `
  const get = (n) => performance.getEntriesByName(n)[0];
  const settled = get("vorn:document-settled");
  if (!settled && !(arguments[0] && get("vorn:document-shown"))) return null;
  const at = (e) => e ? performance.timeOrigin + e.startTime : null;
  return {
    pageStart: performance.timeOrigin,
    shown: at(get("vorn:document-shown")),
    rendered: at(get("vorn:document-rendered")),
    settled: at(settled),
    detail: settled ? settled.detail : null,
    blocks: document.querySelectorAll("article.markdown-content > :not(.markdown-run), article.markdown-content > .markdown-run > *").length,
    highlighted: document.querySelectorAll(".code-block-highlighted").length,
    plain: document.querySelectorAll(".code-block-plain").length,
    diagrams: document.querySelectorAll(".mermaid-diagram svg, .mermaid-error").length,
  };`;


async function measure(file) {
  const app = await startApp({ args: [file] });
  try {
    const launched = launchTime(file);
    const end = Date.now() + Number(option("--limit", "240")) * 1000;
    let marks = null;
    while (!marks) {
      // Past the limit, take what there is (shown, maybe rendered) and report the rest as missing.
      const late = Date.now() > end;
      await new Promise((r) => setTimeout(r, 250));
      marks = await app.execute(MARKS, late);
      if (late && !marks) throw new Error("the document was not shown within 240 s");
    }
    return {
      page: marks.pageStart - launched,
      shown: marks.shown - launched,
      rendered: marks.rendered === null ? NaN : marks.rendered - launched,
      settled: marks.settled === null ? NaN : marks.settled - launched,
      task: marks.detail?.longestTaskMs ?? NaN,
      frame: marks.detail?.longestFrameMs ?? NaN,
      slice: marks.detail?.longestWorkSliceMs ?? NaN,
      counts: `${marks.blocks} blocks, ${marks.highlighted} highlighted, ${marks.plain} plain, ${marks.diagrams} diagrams`,
    };
  } finally {
    await app.stop();
  }
}

const dir = tempDir("vorn-bench-render-");
const rows = [];
// One throw-away start warms the display server and the file caches.
{
  const warm = join(dir, "warm.md");
  writeFileSync(warm, generate(20000));
  await measure(warm);
}
for (const size of sizes) {
  const file = join(dir, `doc-${size}.md`);
  writeFileSync(file, generate(size));
  const results = [];
  for (let i = 0; i < runs; i++) {
    const r = await measure(file);
    results.push(r);
    console.log(
      `  ${(size / 1e6).toFixed(1)} MB run ${i + 1}: page ${r.page.toFixed(0)} shown ${r.shown.toFixed(0)} ` +
        `rendered ${r.rendered.toFixed(0)} settled ${r.settled.toFixed(0)} task ${r.task.toFixed(0)} frame ${r.frame.toFixed(0)} ` +
        `slice ${r.slice.toFixed(0)} (${r.counts})`,
    );
  }
  const m = (k) => median(results.map((r) => r[k]));
  rows.push({ size, page: m("page"), shown: m("shown"), rendered: m("rendered"), settled: m("settled"), task: Math.max(...results.map((r) => r.task)), frame: Math.max(...results.map((r) => r.frame)), slice: Math.max(...results.map((r) => r.slice)) });
}
stopDisplay();

console.log("\nrender benchmark (ms from process launch; medians, task/frame/slice = worst run)");
console.log("size      page-start  shown  rendered  settled  longest-task  longest-frame  longest-slice");
for (const r of rows) {
  console.log(
    `${(r.size / 1e3).toFixed(0).padStart(5)} KB  ${r.page.toFixed(0).padStart(10)}  ${r.shown.toFixed(0).padStart(5)}  ` +
      `${r.rendered.toFixed(0).padStart(8)}  ${r.settled.toFixed(0).padStart(7)}  ${r.task.toFixed(0).padStart(12)}  ${r.frame.toFixed(0).padStart(13)}  ${r.slice.toFixed(0).padStart(13)}`,
  );
}
console.log("goals: 200 KB shown <= 600; 5 MB shown <= 3000; no task over 200 after shown");
process.exit(0);
