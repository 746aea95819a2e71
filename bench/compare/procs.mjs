// What the benchmarks read of a program's processes in /proc.
import { readFileSync, readdirSync } from "node:fs";

/** The fields of /proc/PID/stat after the command name. */
export function stat(pid) {
  const text = readFileSync(`/proc/${pid}/stat`, "utf8");
  return text.slice(text.lastIndexOf(")") + 2).split(" ");
}

/** Every process started by `root`, at any depth. */
export function descendants(root) {
  const parent = new Map();
  for (const e of readdirSync("/proc")) {
    if (!/^\d+$/.test(e)) continue;
    try {
      parent.set(Number(e), Number(stat(e)[1]));
    } catch {}
  }
  const out = [];
  const queue = [root];
  while (queue.length) {
    const p = queue.shift();
    for (const [c, pp] of parent) if (pp === p) {
      out.push(c);
      queue.push(c);
    }
  }
  return out;
}
