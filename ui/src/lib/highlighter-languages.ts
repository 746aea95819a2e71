// The grammars the highlighter knows, without loading any of them: each grammar's own name, its
// aliases, and the grammars it needs loaded before its first use (those it embeds or includes,
// and those that inject themselves into it), so that a block highlights exactly as it would with
// every grammar loaded. highlighter-languages.test.ts checks this table against the grammars
// themselves, so an upgrade of the highlighter cannot leave it stale.
export interface GrammarInfo {
  readonly aliases: readonly string[];
  readonly needs: readonly string[];
}

export const GRAMMARS: Readonly<Record<string, GrammarInfo>> = {
  "c": { aliases: [], needs: [] },
  "cpp": { aliases: ["c++"], needs: ["cpp-macro", "glsl", "regexp"] },
  "cpp-macro": { aliases: [], needs: ["cpp", "glsl", "regexp"] },
  "csharp": { aliases: ["c#", "cs"], needs: [] },
  "css": { aliases: [], needs: [] },
  "docker": { aliases: ["dockerfile"], needs: [] },
  "glsl": { aliases: [], needs: ["c"] },
  "go": { aliases: [], needs: [] },
  "graphql": { aliases: ["gql"], needs: ["javascript", "jsx", "tsx", "typescript"] },
  "haml": { aliases: [], needs: ["css", "javascript", "markdown", "ruby"] },
  "html": { aliases: [], needs: ["css", "javascript"] },
  "html-derivative": { aliases: [], needs: ["html", "vue-directives", "vue-interpolations"] },
  "java": { aliases: [], needs: [] },
  "javascript": { aliases: ["js", "cjs", "mjs"], needs: [] },
  "json": { aliases: [], needs: [] },
  "jsx": { aliases: [], needs: [] },
  "kotlin": { aliases: ["kt", "kts"], needs: [] },
  "lua": { aliases: [], needs: ["c"] },
  "markdown": { aliases: ["md"], needs: ["c", "cpp", "csharp", "css", "docker", "go", "html", "html-derivative", "java", "javascript", "json", "lua", "markdown-vue", "php", "powershell", "python", "regexp", "ruby", "rust", "scala", "scss", "shellscript", "sql", "swift", "tsx", "typescript", "vue-directives", "vue-interpolations", "xml", "yaml"] },
  "markdown-vue": { aliases: [], needs: ["vue"] },
  "php": { aliases: [], needs: ["css", "html", "javascript", "json", "sql", "xml"] },
  "postcss": { aliases: [], needs: [] },
  "powershell": { aliases: ["ps", "ps1", "pwsh"], needs: [] },
  "python": { aliases: ["py"], needs: [] },
  "regexp": { aliases: ["regex"], needs: [] },
  "ruby": { aliases: ["rb"], needs: ["c", "cpp", "css", "graphql", "haml", "html", "javascript", "lua", "shellscript", "sql", "xml", "yaml"] },
  "rust": { aliases: ["rs"], needs: [] },
  "scala": { aliases: [], needs: [] },
  "scss": { aliases: [], needs: ["css"] },
  "shellscript": { aliases: ["bash", "sh", "shell", "zsh"], needs: [] },
  "sql": { aliases: [], needs: [] },
  "svelte": { aliases: [], needs: ["css", "javascript", "markdown", "postcss", "scss", "typescript"] },
  "swift": { aliases: [], needs: [] },
  "toml": { aliases: [], needs: [] },
  "tsx": { aliases: [], needs: [] },
  "typescript": { aliases: ["ts", "cts", "mts"], needs: [] },
  "vue": { aliases: [], needs: ["css", "graphql", "html", "html-derivative", "javascript", "json", "jsx", "markdown", "markdown-vue", "scss", "toml", "tsx", "typescript", "vue-directives", "vue-interpolations", "vue-sfc-style-variable-injection", "yaml"] },
  "vue-directives": { aliases: [], needs: ["vue"] },
  "vue-interpolations": { aliases: [], needs: ["vue"] },
  "vue-sfc-style-variable-injection": { aliases: [], needs: ["javascript"] },
  "xml": { aliases: [], needs: ["java"] },
  "yaml": { aliases: ["yml"], needs: [] },
};

/** A block's language name (a grammar's name or alias, exact and case-sensitive) to its grammar. */
export const LANGUAGE_GRAMMAR: ReadonlyMap<string, string> = new Map(
  Object.entries(GRAMMARS).flatMap(([name, info]) => [[name, name] as const, ...info.aliases.map((a) => [a, name] as const)]),
);

/** Every language name a block may give to be highlighted: the grammars' names and aliases. */
export const KNOWN_LANGUAGES: ReadonlySet<string> = new Set(LANGUAGE_GRAMMAR.keys());

/** The grammars to load before highlighting `language`, or none for a name no grammar has. */
export function grammarsFor(language: string): string[] {
  const first = LANGUAGE_GRAMMAR.get(language);
  if (!first) return [];
  const out: string[] = [];
  const seen = new Set([first]);
  const stack = [first];
  while (stack.length) {
    const name = stack.pop()!;
    out.push(name);
    for (const need of GRAMMARS[name].needs) {
      if (!seen.has(need)) {
        seen.add(need);
        stack.push(need);
      }
    }
  }
  return out;
}
