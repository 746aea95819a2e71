import { describe, expect, it } from "vitest";
import type { AstNode } from "@/lib/types";
import { allCodeAsMarkdown, exportFileName, formatWordCount } from "./toolbarText";

describe("formatWordCount", () => {
  it.each([
    [0, "0"],
    [999, "999"],
    [1000, "1.0k"],
    [1250, "1.3k"],
    [1950, "1.9k"], // 1.95 is stored slightly below 1.95
    [12345, "12.3k"],
    [999_999, "1000.0k"],
  ])("%i words show as %s", (count, text) => {
    expect(formatWordCount(count)).toBe(text);
  });
});

const text = (value: string): AstNode => ({ type: "Text", data: { value } });
const code = (language: string | null, source: string): AstNode => ({ type: "CodeBlock", data: { language, code: source } });

describe("allCodeAsMarkdown", () => {
  it("fences a js block and a diagram, one empty line between, no line feed at the end", () => {
    const content: AstNode[] = [
      { type: "Paragraph", data: { children: [text("intro")] } },
      code("js", "x = 1\n"),
      { type: "Mermaid", data: { code: "graph TD\n  A --> B\n" } },
    ];
    expect(allCodeAsMarkdown(content)).toBe("```js\nx = 1\n```\n\n```mermaid\ngraph TD\n  A --> B\n```");
  });

  it("gives a block without a language a bare fence and trims the code at both ends", () => {
    expect(allCodeAsMarkdown([code(null, "\n\n  a\n  b  \n"), code("", "c")])).toBe("```\na\n  b\n```\n\n```\nc\n```");
  });

  it("finds blocks inside lists, quotes and footnotes, in document order", () => {
    const content: AstNode[] = [
      {
        type: "List",
        data: {
          ordered: false,
          start: 1,
          children: [{ type: "ListItem", data: { checked: null, children: [code("py", "one")] } }],
        },
      },
      { type: "BlockQuote", data: { children: [code("sh", "two")] } },
      code("rs", "three"),
      { type: "FootnoteDefinition", data: { label: "1", children: [code(null, "four")] } },
    ];
    expect(allCodeAsMarkdown(content)).toBe("```py\none\n```\n\n```sh\ntwo\n```\n\n```rs\nthree\n```\n\n```\nfour\n```");
  });

  it("walks a deeply nested document without exhausting the stack", () => {
    let node: AstNode = code("c", "deep");
    for (let i = 0; i < 100_000; i++) node = { type: "BlockQuote", data: { children: [node] } };
    expect(allCodeAsMarkdown([node])).toBe("```c\ndeep\n```");
  });

  it("is empty without code", () => {
    expect(allCodeAsMarkdown([{ type: "Paragraph", data: { children: [text("no code")] } }])).toBe("");
  });
});

describe("exportFileName", () => {
  it.each([
    ["/docs/guide.Markdown", "guide.Markdown"],
    ["notes.md", "notes.md"],
    ["/docs/", "document.md"],
    ["C:\\docs\\a.md", "C:\\docs\\a.md"], // split at "/" only
  ])("%s exports as %s", (path, name) => {
    expect(exportFileName(path)).toBe(name);
  });
});
