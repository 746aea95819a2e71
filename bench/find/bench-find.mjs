// Find benchmark: searches the render benchmark's generated document in the real app and reads
// the find bar's own marks.
//   node bench/find/bench-find.mjs [--size 5000000] [--runs 3]
// Figures per query (ms; medians over the runs, task = worst run):
//   first   - the search started (after the quiet time of typing) to the first match highlighted
//   all     - the search started to every match highlighted and counted
//   task    - the longest the page's thread was busy at a stretch from typing to the end (a 20 ms
//             timer's delay), and the same once the search itself runs (search-task)
// "warm" searches a document that has settled (every block drawn); "cold" types the query right
// after the document first shows, so the search waits for the document to settle first: its
// figure is from typing to the first match.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { startApp, stopDisplay, tempDir } from "../../tests/e2e/lib/harness.mjs";
import { generate } from "../render/gen-doc.mjs";
import { median } from "../median.mjs";
import { option } from "../options.mjs";

const size = Number(option("--size", "5000000"));
const runs = Number(option("--runs", "3"));
const QUERIES = ["the", "section 4", "zebra"];

// A query without matches has no first match (the page answers null).
const fmt = (v) => (v === null || Number.isNaN(v) ? "-" : v.toFixed(0));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Types a query into the open find bar and watches the page's thread until the search is done.
const SEARCH = `
  const [query] = arguments;
  for (const n of ["vorn:find-requested", "vorn:find-cleared", "vorn:find-start", "vorn:find-first-match", "vorn:find-done"]) performance.clearMarks(n);
  const field = document.querySelector('.search-bar input');
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
  window.__findBench = { typed: performance.now(), longest: 0, searching: 0 };
  let due = performance.now() + 20;
  const tick = () => {
    const now = performance.now();
    window.__findBench.longest = Math.max(window.__findBench.longest, now - due);
    // Only the stretch once the search itself runs (not the drawing of the document before).
    const start = performance.getEntriesByName("vorn:find-start")[0];
    if (start && due - 20 >= start.startTime) window.__findBench.searching = Math.max(window.__findBench.searching, now - due);
    due = now + 20;
    if (!performance.getEntriesByName("vorn:find-done").length) setTimeout(tick, 20);
  };
  setTimeout(tick, 20);
  setter.call(field, query);
  field.dispatchEvent(new Event("input", { bubbles: true }));
  return true;`;

const RESULT = `
  const get = (n) => performance.getEntriesByName(n)[0];
  const done = get("vorn:find-done");
  if (!done) return null;
  const start = get("vorn:find-start").startTime;
  const first = get("vorn:find-first-match");
  const requested = get("vorn:find-requested").startTime;
  const cleared = get("vorn:find-cleared").startTime;
  return {
    clear: cleared - requested,
    wait: start - cleared,
    typedToFirst: first ? first.startTime - window.__findBench.typed : null,
    first: first ? first.startTime - start : null,
    all: done.startTime - start,
    task: window.__findBench.longest,
    searchTask: window.__findBench.searching,
    count: done.detail.count,
  };`;

async function search(app, query) {
  await app.execute(SEARCH, query);
  for (const end = Date.now() + 600000; ; ) {
    const r = await app.execute(RESULT);
    if (r) return r;
    if (Date.now() > end) throw new Error("the search did not finish");
    await sleep(100);
  }
}

async function openFind(app) {
  const id = app.windowId();
  app.xdotool("windowfocus", "--sync", id);
  app.xdotool("key", "--clearmodifiers", "ctrl+f");
  await app.waitFor(`return !!document.querySelector('.search-bar input')`, { timeout: 20000 });
}

const dir = tempDir("vorn-bench-find-");
const file = join(dir, `doc-${size}.md`);
writeFileSync(file, generate(size));

const rows = new Map();
const add = (key, r) => {
  if (!rows.has(key)) rows.set(key, []);
  rows.get(key).push(r);
};

for (let run = 0; run < runs; run++) {
  const app = await startApp({ args: [file] });
  try {
    await app.waitFor(`return performance.getEntriesByName("vorn:document-shown").length > 0`, { timeout: 240000 });
    await openFind(app);
    // Cold: the document is still being drawn and filled in.
    const cold = await search(app, "section 4");
    add("cold section 4", cold);
    for (const q of QUERIES) add(`warm ${q}`, await search(app, q));
    console.log(`run ${run + 1}: ` + [...rows].map(([k, v]) => `${k} first ${fmt(v.at(-1).first)} clear ${fmt(v.at(-1).clear)} wait ${fmt(v.at(-1).wait)} task ${fmt(v.at(-1).task)} (count ${v.at(-1).count})`).join(", "));
  } finally {
    await app.stop();
  }
}
stopDisplay();

console.log(`\nfind benchmark, ${(size / 1e6).toFixed(1)} MB document (ms; medians, task = worst run)`);
console.log("query              typed-to-first  start-to-first  start-to-all  longest-task  search-task  matches");
for (const [key, list] of rows) {
  const m = (k) => (list.some((r) => r[k] === null) ? null : median(list.map((r) => r[k])));
  console.log(
    `${key.padEnd(18)} ${fmt(m("typedToFirst")).padStart(14)}  ${fmt(m("first")).padStart(14)}  ${fmt(m("all")).padStart(12)}  ` +
      `${Math.max(...list.map((r) => r.task)).toFixed(0).padStart(12)}  ${Math.max(...list.map((r) => r.searchTask)).toFixed(0).padStart(11)}  ${String(list[0].count).padStart(7)}`,
  );
}
console.log("goals: first match under 300 ms after the search starts; no task over 200 ms while searching");
process.exit(0);
