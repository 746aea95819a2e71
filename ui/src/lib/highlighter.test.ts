import { describe, expect, it } from "vitest";
import "./highlighter.testing";
import { getHighlighter as getShared, HIGHLIGHT_LANGUAGES, isRemote } from "./highlighter";
import type { LocalHighlighter } from "./highlighter-core";

// Without workers (as here) the shared instance is the highlighter itself, on this thread; in the
// page the same core runs in the worker.
async function getHighlighter(): Promise<LocalHighlighter> {
  const h = await getShared();
  if (isRemote(h)) throw new Error("expected the in-thread highlighter");
  // Grammars load on first use; these tests highlight javascript.
  await h.loadLanguage("javascript");
  return h;
}

function run(it: Iterator<void, string>): { html: string; steps: number } {
  let steps = 0;
  for (;;) {
    steps++;
    const r = it.next();
    if (r.done) return { html: r.value, steps };
  }
}

describe("shared highlighter", () => {
  it("is created once and loads every listed language with its aliases", async () => {
    const [a, b] = await Promise.all([getShared(), getShared()]);
    expect(a).toBe(b);
    expect(await getShared()).toBe(a);
    for (const lang of HIGHLIGHT_LANGUAGES) expect(a.languages.has(lang), lang).toBe(true);
    // Aliases of loaded grammars count; other spellings do not.
    expect(a.languages.has("js")).toBe(true);
    expect(a.languages.has("ts")).toBe(true);
    expect(a.languages.has("JavaScript")).toBe(false);
    expect(a.languages.has("haskell")).toBe(false);
  }, 30000);

  it("writes one pre with the theme colours, a code element and one span per line", async () => {
    const h = await getHighlighter();
    const { html } = run(h.highlightSteps('const a = "<b>&";\nlet b = 2;', "javascript", "github-light"));
    const host = document.createElement("div");
    host.innerHTML = html;
    const pre = host.querySelector("pre")!;
    expect(host.children).toHaveLength(1);
    expect(pre.getAttribute("style")).toMatch(/background-color:#fff/i);
    expect(pre.className).toContain("github-light");
    const lines = pre.querySelectorAll("code > span.line");
    expect(lines).toHaveLength(2);
    expect(pre.textContent).toBe('const a = "<b>&";\nlet b = 2;');
    // Tokens are coloured.
    expect(lines[0].querySelector("span[style*=color]")).not.toBeNull();
    const dark = run(h.highlightSteps("x", "javascript", "github-dark")).html;
    expect(dark).toMatch(/background-color:#24292e/i);
  });

  it("gives plain text for the language text", async () => {
    const h = await getHighlighter();
    const { html } = run(h.highlightSteps("if (x) { y }", "text", "github-light"));
    const host = document.createElement("div");
    host.innerHTML = html;
    expect(host.textContent).toBe("if (x) { y }");
    const colours = new Set([...host.querySelectorAll("code span span")].map((s) => s.getAttribute("style")));
    expect(colours.size).toBeLessThanOrEqual(1);
  });

  it("splits a long block into steps with the same result as one piece", async () => {
    const h = await getHighlighter();
    // A block comment that spans the step boundaries: the grammar state must carry over.
    const body = Array.from({ length: 2000 }, (_, i) => ` * line ${i} with "quotes" and words`).join("\n");
    const code = `/*\n${body}\n*/\nconst after = 1;`;
    const stepped = run(h.highlightSteps(code, "javascript", "github-light"));
    expect(stepped.steps).toBeGreaterThan(3);
    const host = document.createElement("div");
    host.innerHTML = stepped.html;
    expect(host.textContent).toBe(code);
    const lines = host.querySelectorAll("span.line");
    expect(lines).toHaveLength(code.split("\n").length);
    // The comment colour holds up to its end, and code after it is coloured as code again.
    const commentStyle = lines[1].querySelector("span")!.getAttribute("style");
    expect(lines[lines.length - 2].querySelector("span")!.getAttribute("style")).toBe(commentStyle);
    expect(lines[lines.length - 1].querySelector("span")!.getAttribute("style")).not.toBe(commentStyle);
  });
});
