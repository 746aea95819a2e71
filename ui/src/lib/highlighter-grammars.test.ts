import { describe, expect, it } from "vitest";
import "./highlighter.testing";
import { HIGHLIGHT_LANGUAGES } from "./highlighter";
import { createVornHighlighter, setLineTimeLimit } from "./highlighter-core";

// One small sample per offered language, with a word that only that language's grammar colours
// (plain text leaves every token in the theme's foreground colour).
const CASES: Record<(typeof HIGHLIGHT_LANGUAGES)[number], [sample: string, coloured: string]> = {
  javascript: ["const n = 1;\nfunction f() { return n; }", "function"],
  typescript: ["interface A { x: number }\nconst a: A = { x: 1 };", "interface"],
  python: ["def f(x):\n    return x + 1", "def"],
  rust: ["fn main() {\n    let v = 1;\n}", "fn"],
  go: ["package main\n\nfunc main() {}", "func"],
  java: ["public class A {\n  void f() {}\n}", "class"],
  c: ["#include <stdio.h>\nint main(void) { return 0; }", "return"],
  cpp: ["namespace n {\ntemplate <typename T> T id(T v) { return v; }\n}", "template"],
  csharp: ["using System;\nclass A { static void Main() {} }", "using"],
  ruby: ["def greet(name)\n  puts name\nend", "def"],
  php: ["<?php\nfunction f($a) { echo $a; }", "function"],
  swift: ["import Foundation\nlet x: Int = 1", "let"],
  kotlin: ["fun main() {\n    val x = 1\n}", "fun"],
  scala: ["object Main {\n  def f(x: Int) = x\n}", "object"],
  html: ["<div class=\"a\">text</div>", "div"],
  css: [".a { color: red; }", "color"],
  scss: ["$c: red;\n.a { .b { color: $c; } }", "color"],
  json: ["{ \"key\": true }", "true"],
  yaml: ["key: value\nlist:\n  - 1", "key"],
  toml: ["[table]\nkey = \"value\"", "table"],
  xml: ["<root attr=\"1\"><child/></root>", "root"],
  markdown: ["# Title\n\nSome **bold** text.", "# Title"],
  sql: ["SELECT id FROM items WHERE id = 1;", "SELECT"],
  bash: ["for f in *; do\n  echo \"$f\"\ndone", "for"],
  shell: ["if [ -n \"$x\" ]; then exit 1; fi", "if"],
  powershell: ["function Get-X { param($a) Write-Output $a }", "function"],
  dockerfile: ["FROM debian:12\nRUN apt-get update", "FROM"],
  graphql: ["query Q { item(id: 1) { name } }", "query"],
  jsx: ["const el = <div className=\"a\">{x}</div>;", "const"],
  tsx: ["const el: JSX.Element = <div>{x}</div>;", "const"],
  vue: ["<template>\n  <p>{{ msg }}</p>\n</template>\n<script>\nexport default {}\n</script>", "export"],
  svelte: ["<script>\n  let count = 0;\n</script>\n<p>{count}</p>", "let"],
};

/** The colour of every token span, by its text; the pre's own colour is the foreground. */
function colours(html: string): { fg: string; tokens: Map<string, string> } {
  const host = document.createElement("div");
  host.innerHTML = html;
  const pre = host.querySelector("pre")!;
  const colourOf = (style: string | null) => /(?:^|;)color:([^;]+)/i.exec(style ?? "")?.[1].trim().toLowerCase() ?? "";
  const tokens = new Map<string, string>();
  for (const span of pre.querySelectorAll("span.line > span")) tokens.set(span.textContent!.trim(), colourOf(span.getAttribute("style")));
  return { fg: colourOf(pre.getAttribute("style")), tokens };
}

function run(it: Iterator<void, string>): string {
  for (;;) {
    const r = it.next();
    if (r.done) return r.value;
  }
}

describe("every offered language is highlighted with its grammar", () => {
  it.each(HIGHLIGHT_LANGUAGES.map((lang) => [lang, ...CASES[lang]] as const))("%s", async (lang, sample, word) => {
    // A grammar's first use compiles its patterns, which on a busy machine can pass the time
    // limit per line and leave the rest of the line plain.
    setLineTimeLimit(60000);
    const h = await createVornHighlighter();
    await h.loadLanguage(lang);
    expect(h.loadedLanguages()).toContain(lang);
    for (const theme of ["github-light", "github-dark"]) {
      const html = run(h.highlightSteps(sample, lang, theme));
      const { fg, tokens } = colours(html);
      expect(tokens.has(word), `${lang}: a token "${word}"`).toBe(true);
      expect(tokens.get(word), `${lang}: "${word}" in ${theme}`).not.toBe(fg);
    }
  }, 30000);
});
