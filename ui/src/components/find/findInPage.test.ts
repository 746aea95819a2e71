import { afterEach, describe, expect, it } from "vitest";
import { PageSearch, findInText, nextIndex, previousIndex } from "./findInPage";

describe("findInText", () => {
  it.each([
    ["banana", "a", false, [[1, 2], [3, 4], [5, 6]]],
    ["aaa", "aa", false, [[0, 2], [1, 3]]],
    ["Word word", "Word", true, [[0, 4]]],
    ["Word word", "word", false, [[0, 4], [5, 9]]],
    ["abc", "", false, []],
    ["abc", "x", false, []],
    // A capital I with a dot above lower-cases to two units: offsets still fit the text.
    ["İstanbul istanbul", "stan", false, [[1, 5], [10, 14]]],
    ["xİy", "i̇", false, [[1, 2]]],
  ] as const)("%s / %s (case %s)", (text, query, caseSensitive, expected) => {
    expect(findInText(text, query, caseSensitive).map((s) => [s.start, s.end])).toEqual(expected);
  });
});

it("steps wrap around both ways", () => {
  expect([nextIndex(0, 3), nextIndex(2, 3), previousIndex(0, 3), previousIndex(2, 3), nextIndex(0, 0)]).toEqual([1, 0, 2, 1, 0]);
});

describe("PageSearch", () => {
  afterEach(() => {
    document.body.innerHTML = "";
  });

  function page(html: string) {
    const root = document.createElement("div");
    root.innerHTML = html;
    document.body.appendChild(root);
    return root;
  }
  const all = (s: PageSearch) => {
    while (!s.step(Infinity));
    return s;
  };

  it("wraps matches, the later of two overlapping ones whole, and clearing restores the very same nodes", () => {
    const root = page("<p>aaa and <b>AAA</b></p><p>no</p>");
    const before = root.innerHTML;
    const texts = [...root.querySelectorAll("p, b")].map((e) => e.firstChild);
    const s = all(new PageSearch(root, "aa", false));
    expect(s.marks.map((m) => m.textContent)).toEqual(["a", "aa", "A", "AA"]);
    expect(root.querySelector("p")!.textContent).toBe("aaa and AAA");
    s.clear();
    expect(root.innerHTML).toBe(before);
    expect([...root.querySelectorAll("p, b")].map((e) => e.firstChild)).toEqual(texts);
    expect(root.querySelector("p")!.childNodes.length).toBe(2);
  });

  it("a node matched whole stays in the page (empty) until cleared", () => {
    const root = page("<span>hit</span>");
    const node = root.querySelector("span")!.firstChild as Text;
    const s = all(new PageSearch(root, "hit", true));
    expect(node.isConnected).toBe(true);
    expect(node.data).toBe("");
    s.clear();
    expect(node.data).toBe("hit");
    expect(root.innerHTML).toBe("<span>hit</span>");
  });

  it("skips scripts, styles, the find bar and diagram text; finds text that is only hidden", () => {
    const root = page(
      '<script>x</script><style>x{}</style><div class="search-bar">x</div>' +
        '<svg xmlns="http://www.w3.org/2000/svg"><text>x</text><foreignObject><span>x</span></foreignObject></svg>' +
        '<span class="katex-mathml" style="display:none">x</span><p>x</p>',
    );
    const s = all(new PageSearch(root, "x", false));
    expect(s.marks.map((m) => m.parentElement!.tagName.toLowerCase())).toEqual(["span", "span", "p"]);
    expect(root.querySelector("svg text")!.textContent).toBe("x");
  });

  it("does not find a phrase split by inline formatting", () => {
    const root = page("<p>part<b>ly bold</b></p>");
    expect(all(new PageSearch(root, "partly", false)).marks).toHaveLength(0);
  });

  it("searches in slices, and clearing removes what is left after others changed the page", () => {
    const root = page(Array.from({ length: 300 }, (_, i) => `<p>line ${i} match</p>`).join(""));
    const s = new PageSearch(root, "match", false);
    expect(s.step(0)).toBe(false);
    expect(s.marks.length).toBeGreaterThan(0);
    while (!s.step(Infinity));
    expect(s.marks).toHaveLength(300);
    // Someone removes the text node it drew: our part of it must not stay behind as stale text.
    const p = root.querySelector("p")!;
    p.removeChild(p.firstChild!);
    s.clear();
    expect(p.textContent).toBe("");
    expect(root.querySelectorAll("mark")).toHaveLength(0);
  });
});
