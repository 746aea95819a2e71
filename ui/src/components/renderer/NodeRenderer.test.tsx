import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render } from "@testing-library/react";
import type { AstNode } from "@/lib/types";
import type { MarkdownDocument } from "@/lib/types";
import { resetWorkQueue } from "@/components/blocks/workQueue";
import { DocumentView } from "./DocumentView";

// The renderer's rules for each kind, through the page's own drawing path (./staticHtml.ts and
// ./documentDrawer.ts). That it draws what the view-layer rendering of ./NodeRenderer.tsx
// draws is held by ./staticHtml.test.tsx.
function NodeRenderer({ node, path = null }: { node: AstNode; path?: string | null }) {
  const doc: MarkdownDocument = {
    frontmatter: null,
    content: [node],
    toc: [],
    stats: {
      word_count: 0, char_count: 0, reading_time_mins: 1, code_block_count: 0, heading_count: 0,
      paragraph_count: 0, image_count: 0, link_count: 0, table_count: 0,
    },
  };
  return <DocumentView document={doc} documentKey={path} />;
}

// The sanitiser needs a real browser DOM (the test DOM lacks parts of it); the renderer's own
// rules are tested here against a stand-in, and the sanitiser itself in the end-to-end tests.
vi.mock("./sanitize", async (importOriginal) => {
  const real = await importOriginal<typeof import("./sanitize")>();
  return { ...real, sanitizeHtml: vi.fn((v: string) => v.replace(/<script>.*?<\/script>/g, "").replace(/ on\w+="[^"]*"/g, "")) };
});

afterEach(() => {
  cleanup();
  resetWorkQueue();
  vi.restoreAllMocks();
});

const text = (value: string): AstNode => ({ type: "Text", data: { value } });
const para = (...children: AstNode[]): AstNode => ({ type: "Paragraph", data: { children } });
const item = (checked: boolean | null, ...children: AstNode[]): AstNode => ({
  type: "ListItem",
  data: { children, checked },
});

function html(node: AstNode): string {
  const { container } = render(<NodeRenderer node={node} />);
  return container.querySelector("article")!.innerHTML;
}

describe("NodeRenderer: elements of each kind", () => {
  const cases: [string, AstNode, string][] = [
    ["Document: children only", { type: "Document", data: { children: [text("a"), text("b")] } }, "ab"],
    [
      "Heading: level and id",
      { type: "Heading", data: { level: 3, id: "intro-1", children: [text("Intro")] } },
      '<h3 id="intro-1">Intro</h3>',
    ],
    ["Paragraph", para(text("Hello")), '<div class="paragraph">Hello</div>'],
    ["Paragraph of blank texts: nothing", para(text(""), text("  \n\t")), ""],
    ["Paragraph without children: nothing", para(), ""],
    [
      "Paragraph with a blank text beside inline code",
      para(text(" "), { type: "InlineCode", data: { value: "x" } }),
      '<div class="paragraph"> <code>x</code></div>',
    ],
    ["Text is never markup", text("<b>not bold</b> & co"), "&lt;b&gt;not bold&lt;/b&gt; &amp; co"],
    ["Empty text: nothing", text(""), ""],
    ["Emphasis", { type: "Emphasis", data: { children: [text("e")] } }, "<em>e</em>"],
    ["Strong", { type: "Strong", data: { children: [text("s")] } }, "<strong>s</strong>"],
    ["Strikethrough", { type: "Strikethrough", data: { children: [text("d")] } }, "<del>d</del>"],
    ["Superscript", { type: "Superscript", data: { children: [text("2")] } }, "<sup>2</sup>"],
    ["InlineCode as text", { type: "InlineCode", data: { value: "<i>" } }, "<code>&lt;i&gt;</code>"],
    ["BlockQuote", { type: "BlockQuote", data: { children: [para(text("q"))] } }, '<blockquote><div class="paragraph">q</div></blockquote>'],
    ["ThematicBreak", { type: "ThematicBreak" }, "<hr>"],
    ["SoftBreak is one space", para(text("a"), { type: "SoftBreak" }, text("b")), '<div class="paragraph">a b</div>'],
    ["HardBreak", para(text("a"), { type: "HardBreak" }, text("b")), '<div class="paragraph">a<br>b</div>'],
    [
      "Image with title",
      { type: "Image", data: { url: "pics/a b.png", alt: "A", title: "T" } },
      '<img alt="A" title="T" src="pics/a b.png">',
    ],
    ["Image without title", { type: "Image", data: { url: "x.png", alt: "", title: null } }, '<img alt="" src="x.png">'],
    [
      "Table: the first row is the header, each column keeps its alignment, the box scrolls",
      {
        type: "Table",
        data: {
          alignments: ["Left", "Center", "Right", "None"],
          children: [
            {
              type: "TableRow",
              data: { children: ["H1", "H2", "H3", "H4"].map((h) => ({ type: "TableCell", data: { children: [text(h)] } }) as AstNode) },
            },
            {
              type: "TableRow",
              data: { children: ["a", "b", "", "d"].map((v) => ({ type: "TableCell", data: { children: v ? [text(v)] : [] } }) as AstNode) },
            },
          ],
        },
      },
      '<div class="table-scroll"><table>' +
        '<thead><tr><th style="text-align: left;">H1</th><th style="text-align: center;">H2</th><th style="text-align: right;">H3</th><th>H4</th></tr></thead>' +
        '<tbody><tr><td style="text-align: left;">a</td><td style="text-align: center;">b</td><td style="text-align: right;"></td><td>d</td></tr></tbody>' +
        "</table></div>",
    ],
    [
      "Table of a header row only has no body",
      {
        type: "Table",
        data: { alignments: ["None"], children: [{ type: "TableRow", data: { children: [{ type: "TableCell", data: { children: [text("H")] } }] } }] },
      },
      '<div class="table-scroll"><table><thead><tr><th>H</th></tr></thead></table></div>',
    ],
    ["Ordered list from 3", { type: "List", data: { ordered: true, start: 3, children: [item(null, text("x"))] } }, '<ol start="3"><li>x</li></ol>'],
    ["Ordered list from 0 (start null)", { type: "List", data: { ordered: true, start: null, children: [item(null, text("x"))] } }, "<ol><li>x</li></ol>"],
    ["Bullet list keeps start 1", { type: "List", data: { ordered: false, start: 1, children: [item(null, text("x"))] } }, '<ul start="1"><li>x</li></ul>'],
    ["Item with one paragraph is unwrapped", item(null, para(text("one"))), "<li>one</li>"],
    [
      "Item with a paragraph and a list keeps the paragraph block",
      item(null, para(text("top")), { type: "List", data: { ordered: false, start: 1, children: [item(null, para(text("sub")))] } }),
      '<li><div class="paragraph">top</div><ul start="1"><li>sub</li></ul></li>',
    ],
    ["Item with two paragraphs", item(null, para(text("a")), para(text("b"))), '<li><div class="paragraph">a</div><div class="paragraph">b</div></li>'],
    ["Unwrapped lone blank paragraph still yields the item", item(null, para(text(" "))), "<li> </li>"],
    [
      "Footnote reference",
      { type: "FootnoteReference", data: { label: "note" } },
      '<sup><a href="#fn-note">[note]</a></sup>',
    ],
    [
      "Footnote definition",
      { type: "FootnoteDefinition", data: { label: "note", children: [para(text("Said."))] } },
      '<div id="fn-note" class="footnote"><sup>note</sup><div class="paragraph">Said.</div></div>',
    ],
    [
      "External link",
      { type: "Link", data: { url: "https://example.org/a?b=1", title: null, children: [text("ex")] } },
      '<a href="https://example.org/a?b=1" target="_blank" rel="noopener noreferrer">ex</a>',
    ],
    [
      "External link with title",
      { type: "Link", data: { url: "mailto:a@b.c", title: "Mail", children: [text("m")] } },
      '<a href="mailto:a@b.c" title="Mail" target="_blank" rel="noopener noreferrer">m</a>',
    ],
    ["In-document link", { type: "Link", data: { url: "#part-2", title: "P", children: [text("go")] } }, '<a href="#part-2" title="P">go</a>'],
  ];
  it.each(cases)("%s", (_name, node, expected) => {
    expect(html(node)).toBe(expected);
  });
});

describe("NodeRenderer: task items", () => {
  it.each([
    [false, false],
    [true, true],
  ])("checked %s renders a read-only checkbox followed by the text", (checked, expected) => {
    const { container } = render(<NodeRenderer node={item(checked, para(text("Buy milk")))} />);
    const li = container.querySelector("li")!;
    expect(li.className).toBe("task-list-item");
    const box = li.firstChild as HTMLInputElement;
    expect(box.tagName).toBe("INPUT");
    expect(box.type).toBe("checkbox");
    expect(box.checked).toBe(expected);
    expect(box.style.marginRight).toBe("0.5em");
    expect(box.nextSibling?.textContent).toBe("Buy milk");
    fireEvent.click(box);
    expect(box.checked).toBe(expected);
  });

  it("an ordinary item has no class and no checkbox", () => {
    const { container } = render(<NodeRenderer node={item(null, para(text("plain")))} />);
    const li = container.querySelector("li")!;
    expect(li.className).toBe("");
    expect(li.querySelector("input")).toBeNull();
  });
});

describe("NodeRenderer: images beside the document", () => {
  const inDocument = (node: AstNode, path: string | null) =>
    render(<NodeRenderer node={node} path={path} />).container;
  const route = (path: string) => "vorn://app/__image?path=" + encodeURIComponent(path);

  it.each([
    ["a relative path", "img/shot.png", route("/docs/guide/img/shot.png")],
    ["a path from the parent folder", "../x.svg", route("/docs/x.svg")],
    ["an absolute path", "/srv/pics/a b.png", route("/srv/pics/a b.png")],
    ["a remote image, unchanged", "https://example.org/a.png", "https://example.org/a.png"],
  ])("a Markdown image at %s", (_name, url, src) => {
    const img = inDocument({ type: "Image", data: { url, alt: "A", title: null } }, "/docs/guide/readme.md").querySelector("img")!;
    expect(img.getAttribute("src")).toBe(src);
    expect(img.getAttribute("alt")).toBe("A");
  });

  it("a raw HTML image resolves the same way; a remote one is kept", () => {
    const value = '<p><img src="./img/a.png" alt="a"><img src="https://example.org/b.png" alt="b"></p>';
    const imgs = inDocument({ type: "Html", data: { value } }, "/docs/readme.md").querySelectorAll("img");
    expect([...imgs].map((i) => i.getAttribute("src"))).toEqual([route("/docs/img/a.png"), "https://example.org/b.png"]);
  });
});

describe("NodeRenderer: raw HTML", () => {
  const cases: [string, string, string][] = [
    ["an hr tag is block HTML", "<hr>", "<div><hr></div>"],
    ["an hr with a slash straight after its name is not", "<hr/>", "<span><hr></span>"],
    ["a pre tag is block HTML", "<pre>x</pre>", "<div><pre>x</pre></div>"],
    ["a tag name followed by a line feed", "<table\nclass=t></table>", '<div><table class="t"></table></div>'],
    ["block tag names in any case", "<DIV class=x>hi</DIV>", '<div><div class="x">hi</div></div>'],
    ["a details block naming no listed tag", "<details><summary>S</summary>body</details>", "<span><details><summary>S</summary>body</details></span>"],
    ["an opening inline tag alone", "<kbd>", "<span><kbd></kbd></span>"],
    ["a listed name as a prefix only", "<pref>x</pref>", "<span><pref>x</pref></span>"],
  ];
  it.each(cases)("%s", (_name, value, expected) => {
    expect(html({ type: "Html", data: { value } })).toBe(expected);
  });

  it("inserts only what the sanitiser returns", async () => {
    const { sanitizeHtml } = await import("./sanitize");
    const value = '<div><script>alert(1)</script><b onclick="x()">kept</b></div>';
    expect(html({ type: "Html", data: { value } })).toBe("<div><div><b>kept</b></div></div>");
    expect(sanitizeHtml).toHaveBeenCalledWith(value);
  });

  it("inline tags arrive as separate nodes: the word stays outside the element", () => {
    const { container } = render(
      <NodeRenderer
        node={para({ type: "Html", data: { value: "<kbd>" } }, text("Ctrl"), { type: "Html", data: { value: "</kbd>" } })}
      />,
    );
    const kbd = container.querySelector("kbd")!;
    expect(kbd.textContent).toBe("");
    expect(container.textContent).toBe("Ctrl");
  });
});

describe("NodeRenderer: unknown kinds", () => {
  it("renders nothing for an unknown kind, warns, and keeps its siblings", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const node = para(text("before "), { type: "Sparkle", data: {} } as unknown as AstNode, text("after"));
    expect(html(node)).toBe('<div class="paragraph">before after</div>');
    expect(warn).toHaveBeenCalledWith("Unknown node type:", "Sparkle");
  });
});

describe("NodeRenderer: in-document links and footnotes", () => {
  function setup(node: AstNode, targetId: string | null) {
    const scroller = document.createElement("div");
    document.body.appendChild(scroller);
    const utils = render(<NodeRenderer node={node} />, { container: scroller });
    let target: HTMLElement | null = null;
    if (targetId !== null) {
      target = document.createElement("h2");
      target.id = targetId;
      scroller.appendChild(target);
    }
    Object.defineProperty(scroller, "scrollHeight", { value: 2000, configurable: true });
    Object.defineProperty(scroller, "clientHeight", { value: 500, configurable: true });
    scroller.scrollTop = 100;
    scroller.getBoundingClientRect = () => ({ top: 50 }) as DOMRect;
    if (target) target.getBoundingClientRect = () => ({ top: 650 }) as DOMRect;
    const scrollTo = vi.fn();
    scroller.scrollTo = scrollTo as unknown as typeof scroller.scrollTo;
    const events: string[] = [];
    const onNav = () => events.push(`navigate@${scrollTo.mock.calls.length}`);
    window.addEventListener("vorn:before-navigate", onNav);
    return { ...utils, scroller, target, scrollTo, events, done: () => window.removeEventListener("vorn:before-navigate", onNav) };
  }
  const link = (url: string): AstNode => ({ type: "Link", data: { url, title: null, children: [text("go")] } });

  it("announces the jump, then scrolls the container so the target lands 20px below its top", async () => {
    const s = setup(link("#part-2"), "part-2");
    const click = fireEvent.click(s.getByText("go"));
    expect(click).toBe(false); // the browser's own navigation is suppressed
    await vi.waitFor(() => expect(s.scrollTo).toHaveBeenCalled());
    expect(s.events).toEqual(["navigate@0"]);
    expect(s.scrollTo).toHaveBeenCalledWith({ top: 100 + 650 - 50 - 20, behavior: "smooth" });
    s.done();
  });

  it.each([
    ["an id no element has", "#missing"],
    ["the lone #", "#"],
  ])("a link to %s does nothing", async (_name, url) => {
    const s = setup(link(url), "other");
    expect(fireEvent.click(s.getByText("go"))).toBe(false);
    await new Promise((r) => setTimeout(r, 10));
    expect(s.events).toEqual([]);
    expect(s.scrollTo).not.toHaveBeenCalled();
    s.done();
  });

  it("compares the id exactly, without percent-decoding", async () => {
    const s = setup(link("#caf%C3%A9"), "café");
    fireEvent.click(s.getByText("go"));
    await new Promise((r) => setTimeout(r, 10));
    expect(s.events).toEqual([]);
    s.done();
  });

  it("without a scrollable ancestor the target is scrolled into view", async () => {
    const node = link("#solo");
    const { getByText } = render(<NodeRenderer node={node} />);
    const target = document.createElement("p");
    target.id = "solo";
    document.body.appendChild(target);
    const intoView = vi.fn();
    target.scrollIntoView = intoView;
    fireEvent.click(getByText("go"));
    await vi.waitFor(() => expect(intoView).toHaveBeenCalledWith({ behavior: "smooth", block: "start" }));
    target.remove();
  });

  it("a footnote reference scrolls to its definition without announcing a jump", async () => {
    const s = setup({ type: "FootnoteReference", data: { label: "1" } }, "fn-1");
    const intoView = vi.fn();
    s.target!.scrollIntoView = intoView;
    expect(fireEvent.click(s.getByText("[1]"))).toBe(false);
    await vi.waitFor(() => expect(intoView).toHaveBeenCalledWith({ behavior: "smooth", block: "start" }));
    expect(s.events).toEqual([]);
    expect(s.scrollTo).not.toHaveBeenCalled();
    s.done();
  });

  it("a footnote reference without a definition does nothing", async () => {
    const s = setup({ type: "FootnoteReference", data: { label: "9" } }, null);
    expect(fireEvent.click(s.getByText("[9]"))).toBe(false);
    await new Promise((r) => setTimeout(r, 10));
    expect(s.scrollTo).not.toHaveBeenCalled();
    s.done();
  });

  it("an external link has no click handling of its own", () => {
    const { getByText } = render(<NodeRenderer node={link("https://example.org")} />);
    const events: Event[] = [];
    const onNav = (e: Event) => events.push(e);
    window.addEventListener("vorn:before-navigate", onNav);
    const a = getByText("go");
    let prevented: boolean | null = null;
    a.addEventListener("click", (e) => {
      prevented = e.defaultPrevented;
      e.preventDefault(); // keep the test page from navigating
    });
    fireEvent.click(a);
    expect(prevented).toBe(false);
    expect(events).toEqual([]);
    window.removeEventListener("vorn:before-navigate", onNav);
  });
});
