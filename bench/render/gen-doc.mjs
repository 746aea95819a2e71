// Writes a generated Markdown document of about the given size: mixed prose, lists, tables,
// quotes, math, footnotes, a few diagrams and many code blocks in the highlighted languages.
// Deterministic (seeded), so runs compare.
//   node gen-doc.mjs <bytes> <out.md>
import { writeFileSync } from "node:fs";

let seed = 20261219;
function rand() {
  // mulberry32
  seed |= 0;
  seed = (seed + 0x6d2b79f5) | 0;
  let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
  t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}
const pick = (list) => list[Math.floor(rand() * list.length)];
const between = (lo, hi) => lo + Math.floor(rand() * (hi - lo + 1));

const WORDS = (
  "the reader opens a file and the page renders headings tables lists and code with care while " +
  "every block stays quick to scroll because work is spread across frames so nothing waits long " +
  "markdown text becomes a tree of nodes that the view draws once and updates in place on reload " +
  "fonts colours themes margins spacing links images quotes notes footnotes math diagrams"
).split(" ");

function sentence() {
  const n = between(6, 18);
  const words = [];
  for (let i = 0; i < n; i++) {
    let w = pick(WORDS);
    const r = rand();
    if (r < 0.04) w = `**${w}**`;
    else if (r < 0.08) w = `*${w}*`;
    else if (r < 0.11) w = `\`${w}()\``;
    else if (r < 0.13) w = `[${w}](https://example.org/${w})`;
    else if (r < 0.14) w = `$x_${between(1, 9)}^2$`;
    words.push(w);
  }
  const s = words.join(" ");
  return s[0].toUpperCase() + s.slice(1) + ".";
}

const paragraph = () => Array.from({ length: between(2, 5) }, sentence).join(" ");

const CODE = {
  javascript: (i) => `// block ${i}\nexport function add${i}(a, b) {\n  const sum = a + b; /* plain sum */\n  return { sum, label: \`sum-\${sum}\` };\n}\n`,
  typescript: (i) => `interface Item${i} {\n  id: number;\n  name: string;\n}\n\nexport const items${i}: Item${i}[] = [{ id: ${i}, name: "n${i}" }];\n`,
  python: (i) => `def fib_${i}(n: int) -> int:\n    """Iterative Fibonacci."""\n    a, b = 0, 1\n    for _ in range(n):\n        a, b = b, a + b\n    return a\n`,
  rust: (i) => `fn main() {\n    let v: Vec<u32> = (0..${i % 50 + 3}).collect();\n    let total: u32 = v.iter().sum();\n    println!("total = {}", total);\n}\n`,
  go: (i) => `package main\n\nimport "fmt"\n\nfunc main() {\n\tfor i := 0; i < ${i % 10 + 1}; i++ {\n\t\tfmt.Println("line", i)\n\t}\n}\n`,
  cpp: (i) => `#include <vector>\n#include <numeric>\n\nint total${i}(const std::vector<int>& v) {\n  return std::accumulate(v.begin(), v.end(), 0);\n}\n`,
  json: (i) => `{\n  "id": ${i},\n  "name": "item-${i}",\n  "tags": ["a", "b", "c"],\n  "nested": { "ok": true, "ratio": 0.${i % 10} }\n}\n`,
  bash: (i) => `#!/usr/bin/env bash\nset -euo pipefail\nfor f in *.md; do\n  echo "file $f (${i})"\ndone\n`,
  yaml: (i) => `name: job-${i}\non: [push]\njobs:\n  build:\n    runs-on: ubuntu-latest\n    steps:\n      - run: make test\n`,
  sql: (i) => `SELECT id, name, COUNT(*) AS n\nFROM items_${i}\nWHERE name LIKE 'a%'\nGROUP BY id, name\nORDER BY n DESC;\n`,
  html: (i) => `<section class="card-${i}">\n  <h2>Title</h2>\n  <p>Some <em>text</em>.</p>\n  <script>console.log(${i});</script>\n</section>\n`,
  css: (i) => `.card-${i} {\n  display: flex;\n  gap: 0.5rem;\n  color: hsl(210 12% 16%);\n}\n`,
};
const LANGS = Object.keys(CODE);

function codeBlock(i) {
  const lang = pick(LANGS);
  const repeat = between(1, 5);
  let body = "";
  for (let r = 0; r < repeat; r++) body += CODE[lang](i * 10 + r) + (r + 1 < repeat ? "\n" : "");
  return "```" + lang + "\n" + body + "```";
}

function table() {
  const cols = between(3, 5);
  const rows = between(3, 8);
  const line = (cells) => "| " + cells.join(" | ") + " |";
  const out = [line(Array.from({ length: cols }, (_, c) => `Col ${c + 1}`)), line(Array.from({ length: cols }, () => "---"))];
  for (let r = 0; r < rows; r++) out.push(line(Array.from({ length: cols }, () => pick(WORDS))));
  return out.join("\n");
}

function list() {
  const task = rand() < 0.3;
  const n = between(3, 7);
  return Array.from({ length: n }, (_, i) => (task ? `- [${i % 2 ? "x" : " "}] ` : "- ") + sentence()).join("\n");
}

const MERMAID = [
  "graph TD\n  A[Open file] --> B{Parsed?}\n  B -->|yes| C[Render]\n  B -->|no| D[Show error]\n  C --> E[Highlight]",
  "sequenceDiagram\n  participant P as Page\n  participant S as Shell\n  P->>S: parse_markdown\n  S-->>P: document",
  "pie title Blocks\n  \"code\" : 45\n  \"math\" : 15\n  \"prose\" : 40",
];

export function generate(bytes) {
  const parts = ["# Generated document\n", "A long document for the render benchmark.[^intro]\n"];
  let size = parts.join("\n").length;
  let i = 0;
  let section = 0;
  while (size < bytes) {
    let block;
    const r = rand();
    if (i % 25 === 0) block = `## Section ${++section}`;
    else if (i % 7 === 0) block = `### Part ${section}.${i}`;
    else if (r < 0.3) block = codeBlock(i);
    else if (r < 0.62) block = paragraph();
    else if (r < 0.72) block = list();
    else if (r < 0.78) block = table();
    else if (r < 0.83) block = "> " + paragraph();
    else if (r < 0.88) block = `$$\n\\int_0^{${between(1, 9)}} x^{${between(2, 5)}}\\,dx = \\frac{1}{${between(2, 9)}}\n$$`;
    else if (r < 0.885) block = "```mermaid\n" + pick(MERMAID) + "\n```";
    else if (r < 0.9) block = "---";
    else block = paragraph() + `[^n${i}]\n\n[^n${i}]: ${sentence()}`;
    parts.push(block);
    size += block.length + 2;
    i++;
  }
  parts.push("[^intro]: Generated by bench/render/gen-doc.mjs.");
  return parts.join("\n\n") + "\n";
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const [bytes, out] = [Number(process.argv[2]), process.argv[3]];
  if (!bytes || !out) {
    console.error("usage: node gen-doc.mjs <bytes> <out.md>");
    process.exit(2);
  }
  writeFileSync(out, generate(bytes));
}
