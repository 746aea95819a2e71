import { beforeAll, describe, expect, it } from "vitest";
import { createHighlighterCore, type HighlighterCore, type LanguageRegistration } from "shiki/core";
import { createOnigurumaEngine } from "shiki/engine/oniguruma";
import "./highlighter.testing";
import { HIGHLIGHT_LANGUAGES } from "./highlighter";
import { createVornHighlighter, GRAMMAR_LOADERS, setLineTimeLimit, steps } from "./highlighter-core";
import { GRAMMARS, grammarsFor, KNOWN_LANGUAGES, LANGUAGE_GRAMMAR } from "./highlighter-languages";

// The offered languages as the library ships them: each module holds the grammar and those it embeds.
async function offeredModules(): Promise<LanguageRegistration[][]> {
  return Promise.all(HIGHLIGHT_LANGUAGES.map(async (l) => (await import(`shiki/langs/${l}.mjs`)).default as LanguageRegistration[]));
}

/** What a grammar needs loaded before it is first used, read from the grammar itself. */
function needsOf(grammar: LanguageRegistration, all: Map<string, LanguageRegistration>): string[] {
  const scopes = new Set<string>();
  const walk = (value: unknown): void => {
    if (Array.isArray(value)) value.forEach(walk);
    else if (value && typeof value === "object")
      for (const [key, v] of Object.entries(value)) {
        if (key === "include" && typeof v === "string" && !v.startsWith("#") && !v.startsWith("$")) scopes.add(v.split("#")[0]);
        else walk(v);
      }
  };
  walk(grammar.patterns);
  walk(grammar.repository);
  walk(grammar.injections);
  const needs = new Set<string>([...(grammar.embeddedLangs ?? []), ...(grammar.embeddedLangsLazy ?? []).filter((l) => all.has(l))]);
  for (const other of all.values()) {
    if (scopes.has(other.scopeName)) needs.add(other.name);
    const injects = (other.injectTo ?? []).some((t) => grammar.scopeName === t || grammar.scopeName.startsWith(`${t}.`));
    if (injects) needs.add(other.name);
  }
  needs.delete(grammar.name);
  return [...needs].sort();
}

const THEME = "github-light";

// The former highlighter: every offered language loaded up front, one module after another.
let everything: HighlighterCore;
beforeAll(async () => {
  // A grammar's first use compiles its patterns, which on a slow machine can pass the page
  // thread's time limit per line and leave the line's rest uncoloured: no limit here.
  setLineTimeLimit(60000);
  everything = await createHighlighterCore({
    themes: [import("shiki/themes/github-light.mjs")],
    langs: [],
    engine: createOnigurumaEngine(import("shiki/wasm")),
  });
  for (const grammars of await offeredModules()) await everything.loadLanguage(grammars);
}, 60000);

function run(it: Iterator<void, string>): string {
  for (;;) {
    const r = it.next();
    if (r.done) return r.value;
  }
}

describe("the table of known languages", () => {
  it("matches the grammars the library ships for the offered languages", async () => {
    const all = new Map<string, LanguageRegistration>();
    for (const grammars of await offeredModules()) for (const g of grammars) all.set(g.name, g);
    const expected = Object.fromEntries(
      [...all.values()].map((g) => [g.name, { aliases: g.aliases ?? [], needs: needsOf(g, all) }]),
    );
    expect(Object.keys(GRAMMARS).sort()).toEqual(Object.keys(expected).sort());
    for (const name of Object.keys(expected)) expect(GRAMMARS[name], name).toEqual(expected[name]);
    // One loader per grammar, and it brings that grammar.
    expect(Object.keys(GRAMMAR_LOADERS).sort()).toEqual(Object.keys(expected).sort());
    for (const [name, load] of Object.entries(GRAMMAR_LOADERS)) {
      const { default: grammars } = await load();
      expect(grammars.map((g) => g.name), name).toContain(name);
    }
  });

  it("knows exactly the names and aliases that loading every offered language gave", () => {
    expect([...KNOWN_LANGUAGES].sort()).toEqual([...new Set(everything.getLoadedLanguages())].sort());
    for (const lang of HIGHLIGHT_LANGUAGES) expect(KNOWN_LANGUAGES.has(lang), lang).toBe(true);
  });

  it.each([
    ["go", ["go"]],
    ["js", ["javascript"]],
    ["shell", ["shellscript"]],
    ["dockerfile", ["docker"]],
    ["html", ["css", "html", "javascript"]],
    ["scss", ["css", "scss"]],
    ["JavaScript", []],
    ["haskell", []],
    ["text", []],
  ])("maps %s to the grammars %j", (language, grammars) => {
    expect(grammarsFor(language).sort()).toEqual(grammars);
    expect(KNOWN_LANGUAGES.has(language)).toBe(grammars.length > 0);
  });
});

describe("loading grammars on first use", () => {
  it("loads nothing at creation, then a language's grammar with what it needs, once", async () => {
    const h = await createVornHighlighter();
    expect(h.loadedLanguages()).toEqual([]);
    expect(h.languages.has("python")).toBe(true);

    await h.loadLanguage("go");
    expect([...h.loadedLanguages()].sort()).toEqual(["go"]);

    // An alias loads its grammar, which then answers to all its names.
    await h.loadLanguage("js");
    expect([...h.loadedLanguages()].sort()).toEqual(["cjs", "go", "javascript", "js", "mjs"]);

    // html brings the grammars it embeds; javascript is not loaded twice.
    await Promise.all([h.loadLanguage("html"), h.loadLanguage("html")]);
    expect([...h.loadedLanguages()].sort()).toEqual(["cjs", "css", "go", "html", "javascript", "js", "mjs"]);

    // Unknown names load nothing; such a block is shown as plain text.
    await h.loadLanguage("haskell");
    await h.loadLanguage("text");
    expect(h.loadedLanguages()).toHaveLength(7);
    const plain = run(h.highlightSteps("main = print 1", "text", THEME));
    expect(plain).toContain("main = print 1");
  }, 30000);

  // Blocks whose grammars embed or include others, and simple ones; each is highlighted by a
  // highlighter that has loaded only what that language needs.
  const SAMPLES: Record<string, string> = {
    markdown: "# Title\n\n```js\nconst a = 1;\n```\n\n```vue\n<template><p>{{ x }}</p></template>\n```\n\n<div class=\"x\">*html*</div>\n\n```python\ndef f(): pass\n```\n",
    vue: "<template>\n  <div :class=\"a\" @click=\"go()\">{{ msg }}</div>\n</template>\n<script setup lang=\"ts\">\nconst msg: string = 'hi'\n</script>\n<style lang=\"scss\">\n.a { .b { color: v-bind(c); } }\n</style>\n",
    svelte: "<script lang=\"ts\">let a: number = 1;</script>\n<style lang=\"scss\">.a { .b { color: red; } }</style>\n<p>{a}</p>\n",
    html: "<style>a { color: red }</style>\n<script>let x = `y${1}`;</script>\n<p onclick=\"go()\">x</p>\n",
    php: "<?php\n$q = 'SELECT * FROM t WHERE a = 1';\necho \"<b>$q</b>\";\n?>\n<div>html</div><script>var a = {};</script>\n",
    ruby: "sql = <<~SQL\n  SELECT 1 FROM t\nSQL\nhtml = <<~HTML\n  <b>x</b>\nHTML\nputs sql, html\n",
    cpp: "#include <regex>\n#define TWICE(a) ((a) * 2)\nstd::regex r(R\"(a+)\");\n",
    graphql: "query Q($id: ID!) { item(id: $id) { name } }\n",
    xml: "<a x=\"1\"><![CDATA[ <b> ]]><!-- c --></a>\n",
  };
  const GENERIC = "// comment\nconst x = \"a\" + 1; # note\n<div class=\"y\">{z}</div>\nfn f() { return [1, 2]; }\n";

  it("highlights every offered language exactly as with every grammar loaded", async () => {
    for (const lang of HIGHLIGHT_LANGUAGES) {
      const code = SAMPLES[lang] ?? GENERIC;
      const h = await createVornHighlighter();
      await h.loadLanguage(lang);
      const lazy = run(h.highlightSteps(code, lang, THEME));
      expect(lazy, lang).toBe(run(steps(everything, code, lang, THEME)));
    }
  }, 120000);

  it("highlights the same whatever the order in which the languages are first used", async () => {
    // One highlighter for a document that uses them all, last listed first: a language's
    // grammars come in after others that embed or inject into them have been used.
    const h = await createVornHighlighter();
    for (const lang of [...HIGHLIGHT_LANGUAGES].reverse()) {
      const code = SAMPLES[lang] ?? GENERIC;
      await h.loadLanguage(lang);
      expect(run(h.highlightSteps(code, lang, THEME)), lang).toBe(run(steps(everything, code, lang, THEME)));
    }
  }, 120000);

  it("maps every alias to its grammar's highlighting", async () => {
    const h = await createVornHighlighter();
    for (const [alias, grammar] of [["ts", "typescript"], ["py", "python"], ["yml", "yaml"], ["c++", "cpp"]]) {
      expect(LANGUAGE_GRAMMAR.get(alias)).toBe(grammar);
      await h.loadLanguage(alias);
      expect(run(h.highlightSteps(GENERIC, alias, THEME)), alias).toBe(run(steps(everything, GENERIC, grammar, THEME)));
    }
  }, 60000);
});
