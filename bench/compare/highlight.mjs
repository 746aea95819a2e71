// The highlighter of one or more builds side by side, interleaved: how long after the launch and
// after the first code block is in the page it shows highlighted (the worker's start and a
// grammar's first use), and how long one large block takes to highlight in full.
//   node bench/compare/highlight.mjs [--builds build,other-build] [--runs 3] [--docs small,cpp,ts]
//        [--bytes 2000000]
// small: the 2 KB generated document; cpp / ts: one block of the repository's own C++ or
// TypeScript sources, repeated up to --bytes. Times in seconds, medians over the runs.
import { readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { repoRoot, startApp, stopDisplay, tempDir } from "../../tests/e2e/lib/harness.mjs";
import { generate } from "../render/gen-doc.mjs";
import { median } from "../median.mjs";
import { option } from "../options.mjs";

const builds = option("--builds", process.env.VORN_BUILD || "build").split(",").map((b) => resolve(b));
const runs = Number(option("--runs", "3"));
const docs = option("--docs", "small,cpp,ts").split(",");
const bytes = Number(option("--bytes", "2000000"));

function sources(dir, pattern) {
  const out = [];
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isDirectory() && entry.name !== "node_modules") out.push(...sources(path, pattern));
    else if (entry.isFile() && pattern.test(entry.name)) out.push(path);
  }
  return out.sort();
}

function oneBlock(language, files) {
  const text = files.map((f) => readFileSync(f, "utf8").replaceAll("```", "'''")).join("\n");
  let body = "";
  while (body.length < bytes) body += text + "\n";
  return `# One block\n\n\`\`\`${language}\n${body.slice(0, bytes)}\n\`\`\`\n`;
}

const dir = tempDir("vorn-bench-highlight-");
const makers = {
  small: () => generate(2000),
  cpp: () => oneBlock("cpp", sources(join(repoRoot, "src"), /\.(cpp|h)$/)),
  ts: () => oneBlock("typescript", sources(join(repoRoot, "ui/src"), /\.tsx?$/)),
};
const files = Object.fromEntries(docs.map((d) => {
  const file = join(dir, `${d}.md`);
  writeFileSync(file, makers[d]());
  return [d, file];
}));

const ALL_HIGHLIGHTED =
  "const n = document.querySelectorAll('.code-block-container').length;" +
  "return n > 0 && document.querySelectorAll('.code-block-container pre.shiki').length === n";
const results = new Map();
for (let r = 0; r < runs; r++) {
  for (const doc of docs) {
    for (const build of builds) {
      const launched = Date.now();
      const app = await startApp({ args: [files[doc]], build });
      try {
        await app.waitFor("return document.querySelector('.code-block-container') !== null", { timeout: 60000, interval: 20 });
        const shown = Date.now();
        await app.waitFor("return document.querySelector('.code-block-container pre.shiki') !== null", { timeout: 600000, interval: 20 });
        const first = (Date.now() - shown) / 1000;
        const launch = (Date.now() - launched) / 1000;
        await app.waitFor(ALL_HIGHLIGHTED, { timeout: 600000, interval: 20 });
        const all = (Date.now() - shown) / 1000;
        const key = `${doc} ${build}`;
        if (!results.has(key)) results.set(key, []);
        results.get(key).push({ launch, first, all });
        console.log(`  run ${r + 1} ${doc} ${build}: first highlighted ${launch.toFixed(2)} s after the launch, ${first.toFixed(2)} s after the block; all ${all.toFixed(2)} s`);
      } finally {
        await app.stop();
      }
    }
  }
}
stopDisplay();

console.log(`\nMedians of ${runs} interleaved runs (s; "launch": launch to the first highlighted block; "first",`);
console.log(`"all": from the first code block in the page to it and to every block highlighted)`);
console.log("document".padEnd(10) + "build".padEnd(40) + "launch".padStart(10) + "first".padStart(10) + "all".padStart(10));
for (const [key, list] of results) {
  const [doc, build] = key.split(" ");
  console.log(doc.padEnd(10) + build.split("/").slice(-2).join("/").padEnd(40) +
    median(list.map((x) => x.launch)).toFixed(2).padStart(10) + median(list.map((x) => x.first)).toFixed(2).padStart(10) + median(list.map((x) => x.all)).toFixed(2).padStart(10));
}
process.exit(0);
