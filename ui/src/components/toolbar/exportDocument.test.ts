import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installMockBridge, type MockBridge } from "@/test/mockBridge";
import {
  EXPORT_CSS,
  buildExportHtml,
  escapeHtml,
  exportToHtml,
  printDocument,
  standaloneImageAddress,
  stripMarkdownExtension,
  suggestedHtmlName,
} from "./exportDocument";

/** A content element as the viewer draws it: the article of a long document in run boxes. */
function contentElement(): HTMLElement {
  const element = document.createElement("div");
  element.innerHTML =
    '<article class="markdown-content">' +
    '<div class="markdown-run" style="contain-intrinsic-size: auto 812px; content-visibility: auto;">' +
    '<h1 id="t">Title &amp; more</h1>' +
    '<div class="code-block-container"><div class="code-block-header">' +
    '<button class="collapse-button block-toggle" title="Collapse code"><svg></svg></button>' +
    '<span class="code-block-language">ts</span></div>' +
    '<button class="copy-button" title="Copy code"><svg></svg></button>' +
    "<pre><code>let a = 1;</code></pre></div>" +
    "</div>" +
    '<div class="markdown-run" style="content-visibility: auto; contain-intrinsic-size: auto 40px;">' +
    '<div class="markdown-run-space" style="height: 40px;"></div>' +
    '<p>Find <mark class="search-highlight">this</mark> here. Picture <img src="vorn://app/__image?path=%2Fhome%2Fme%2Fmy%20pics%2Fa%23b.png" alt="a"></p>' +
    '<div class="mermaid-container"><div class="mermaid-header"><button class="collapse-button">v</button>' +
    '<span class="mermaid-kind">mermaid (graph)</span></div><div class="mermaid-preview">Click to expand diagram</div></div>' +
    "</div></article>";
  return element;
}

describe("escapeHtml", () => {
  it.each([
    ["a & b", "a &amp; b"],
    ["<b>", "&lt;b&gt;"],
    ['"quoted" \'too\'', '"quoted" \'too\''],
    ["no\u00a0break", "no&nbsp;break"],
    ["&amp;", "&amp;amp;"],
  ])("%s → %s", (input, output) => {
    expect(escapeHtml(input)).toBe(output);
  });
});

describe("names", () => {
  it.each([
    ["guide.Markdown", "guide", "guide.html"],
    ["Notes.MD", "Notes", "Notes.html"],
    ["page.mdx", "page", "page.html"],
    ["twice.md.md", "twice.md", "twice.md.html"],
    ["readme.txt", "readme.txt", "readme.txt"],
    ["document.md", "document", "document.html"],
  ])("%s: title %s, suggested %s", (name, title, suggested) => {
    expect(stripMarkdownExtension(name)).toBe(title);
    expect(suggestedHtmlName(name)).toBe(suggested);
  });
});

describe("standaloneImageAddress", () => {
  it.each([
    ["vorn://app/__image?path=%2Fhome%2Fme%2Fa.png", "file:///home/me/a.png"],
    ["vorn://app/__image?path=%2Fx%2Fmy%20pics%2Fa%23b%3F.png", "file:///x/my%20pics/a%23b%3F.png"],
    ["vorn://app/__image?path=relative.png", "vorn://app/__image?path=relative.png"],
    ["https://example.org/a.png", "https://example.org/a.png"],
    ["pics/a.png", "pics/a.png"],
    ["data:image/png;base64,AAAA", "data:image/png;base64,AAAA"],
  ])("%s → %s", (src, out) => {
    expect(standaloneImageAddress(src)).toBe(out);
  });
});

describe("buildExportHtml", () => {
  it("is empty without an element", () => {
    expect(buildExportHtml("x", null)).toBe("");
  });

  it("writes the fixed template around the cleaned content", () => {
    const element = contentElement();
    const html = buildExportHtml("A <draft> & co", element);
    const lines = html.split("\n");
    expect(lines.slice(0, 6)).toEqual([
      "<!DOCTYPE html>",
      '<html lang="en">',
      "<head>",
      '  <meta charset="UTF-8">',
      '  <meta name="viewport" content="width=device-width, initial-scale=1.0">',
      "  <title>A &lt;draft&gt; &amp; co</title>",
    ]);
    expect(html).toContain(`  <style>${EXPORT_CSS}</style>\n</head>\n<body>\n  <article class="markdown-content">\n    <article class="markdown-content">`);
    expect(html.endsWith("</article>\n  </article>\n</body>\n</html>")).toBe(true);
  });

  it("leaves out buttons and run boxes, keeps labels and collapsed blocks as drawn, and points images at files", () => {
    const element = contentElement();
    const before = element.innerHTML;
    const html = buildExportHtml("t", element);
    expect(html).not.toMatch(/<button|copy-button|collapse-button/);
    expect(html).not.toMatch(/content-visibility|contain-intrinsic-size|markdown-run/);
    expect(html).toContain('<span class="code-block-language">ts</span>');
    expect(html).toContain("Click to expand diagram");
    expect(html).toContain('<h1 id="t">Title &amp; more</h1>');
    expect(html).toContain('src="file:///home/me/my%20pics/a%23b.png"');
    expect(html).toContain("<p>Find this here. Picture");
    // The page itself is not touched.
    expect(element.innerHTML).toBe(before);
  });

  it("has a stylesheet that begins and ends with a line feed, indented, in plain colours", () => {
    expect(EXPORT_CSS.startsWith("\n")).toBe(true);
    expect(EXPORT_CSS.endsWith("\n")).toBe(true);
    for (const line of EXPORT_CSS.split("\n").slice(1, -1)) expect(line).toMatch(/^ {2,}\S/);
    expect(EXPORT_CSS).not.toMatch(/hsl\(|var\(--(?!background|foreground|muted|muted-foreground|border|primary)\w/);
    expect(EXPORT_CSS).toMatch(/@media \(prefers-color-scheme: dark\)/);
  });
});

describe("exportToHtml", () => {
  let mock: MockBridge;
  beforeEach(() => {
    mock = installMockBridge();
  });

  it("offers the file under its HTML name and answers true once saved", async () => {
    mock.on("export_html", () => "/out/guide.html");
    expect(await exportToHtml("guide", contentElement(), "guide.Markdown")).toBe(true);
    expect(mock.calls).toHaveLength(1);
    const { command, args } = mock.calls[0];
    expect(command).toBe("export_html");
    expect(args.defaultName).toBe("guide.html");
    expect(String(args.content)).toMatch(/^<!DOCTYPE html>\n[\s\S]*<title>guide<\/title>/);
  });

  it.each([
    ["a cancelled dialog", () => null],
    ["a failed write", () => {
      throw "Failed to write file: Permission denied (os error 13)";
    }],
  ])("answers false after %s, silently", async (_what, answer) => {
    const error = vi.spyOn(console, "error");
    mock.on("export_html", answer);
    expect(await exportToHtml("g", contentElement(), "g.md")).toBe(false);
    expect(error).not.toHaveBeenCalled();
  });

  it("answers false and calls nothing without an element", async () => {
    expect(await exportToHtml("g", null, "g.md")).toBe(false);
    expect(mock.calls).toHaveLength(0);
  });
});

describe("printDocument", () => {
  afterEach(() => {
    vi.restoreAllMocks();
  });

  it("asks the shell to print, under the document's title while the printout is made", async () => {
    const mock = installMockBridge();
    document.title = "VORN - Vellumor";
    let titleWhilePrinting = "";
    const print = vi.spyOn(mock.bridge.webview!, "print").mockImplementation(async () => {
      titleWhilePrinting = document.title;
    });
    await printDocument("guide");
    expect(print).toHaveBeenCalledWith("guide");
    expect(titleWhilePrinting).toBe("guide");
    expect(document.title).toBe("VORN - Vellumor");
  });

  it("prints once when asked twice before the first print starts", async () => {
    const mock = installMockBridge();
    await Promise.all([printDocument("a"), printDocument("b")]);
    expect(mock.printed).toEqual(["a"]);
  });

  it("falls back to the browser's print without the shell's", async () => {
    window.__VORN__ = undefined;
    const print = vi.fn();
    Object.defineProperty(window, "print", { value: print, configurable: true });
    await printDocument("x");
    expect(print).toHaveBeenCalledTimes(1);
  });
});
