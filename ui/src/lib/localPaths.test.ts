import { describe, expect, it } from "vitest";
import { folderOf, imageSource, isMarkdownPath, resolveLocal } from "./localPaths";

describe("resolveLocal", () => {
  const doc = "/home/ann/notes/guide.md";
  const cases: [string, string, string | null, { path: string; fragment: string | null } | null][] = [
    ["relative", "img/a.png", doc, { path: "/home/ann/notes/img/a.png", fragment: null }],
    ["dot-relative", "./img/a.png", doc, { path: "/home/ann/notes/img/a.png", fragment: null }],
    ["parent folder", "../x.svg", doc, { path: "/home/ann/x.svg", fragment: null }],
    ["never above the root", "../../../../../x.svg", doc, { path: "/x.svg", fragment: null }],
    ["absolute", "/srv/pics/b.jpg", doc, { path: "/srv/pics/b.jpg", fragment: null }],
    ["file URL", "file:///srv/pics/b%20c.jpg", doc, { path: "/srv/pics/b c.jpg", fragment: null }],
    ["file URL on localhost", "file://localhost/srv/b.jpg", doc, { path: "/srv/b.jpg", fragment: null }],
    ["file URL of another host", "file://server/srv/b.jpg", doc, null],
    ["percent escapes decoded", "my%20shot.png", doc, { path: "/home/ann/notes/my shot.png", fragment: null }],
    ["a lone % kept", "100%.png", doc, { path: "/home/ann/notes/100%.png", fragment: null }],
    ["query dropped", "a.png?raw=1", doc, { path: "/home/ann/notes/a.png", fragment: null }],
    ["fragment kept apart", "other.md#set-up", doc, { path: "/home/ann/notes/other.md", fragment: "set-up" }],
    ["relative document path", "img/a.png", "docs/a.md", { path: "docs/img/a.png", fragment: null }],
    ["document in the current folder", "../a.png", "a.md", { path: "../a.png", fragment: null }],
    ["https", "https://example.org/a.png", doc, null],
    ["http", "http://example.org/a.png", doc, null],
    ["data", "data:image/png;base64,AAAA", doc, null],
    ["protocol-relative", "//example.org/a.png", doc, null],
    ["fragment only", "#top", doc, null],
    ["empty", "", doc, null],
    ["relative without a document", "img/a.png", null, null],
  ];
  it.each(cases)("%s", (_name, url, documentPath, expected) => {
    expect(resolveLocal(url, documentPath)).toEqual(expected);
  });
});

describe("imageSource", () => {
  it("sends files through the shell's image route and keeps other addresses", () => {
    expect(imageSource("img/a b&c.png", "/d/r.md")).toBe("vorn://app/__image?path=%2Fd%2Fimg%2Fa%20b%26c.png");
    expect(imageSource("https://example.org/a.png", "/d/r.md")).toBe("https://example.org/a.png");
    expect(imageSource("data:image/gif;base64,R0lGOD", "/d/r.md")).toBe("data:image/gif;base64,R0lGOD");
  });
});

describe("folderOf and isMarkdownPath", () => {
  it.each([
    ["/a/b.md", "/a"],
    ["/b.md", "/"],
    ["b.md", ""],
  ])("folderOf(%s) is %s", (path, folder) => expect(folderOf(path)).toBe(folder));
  it.each([
    ["a.md", true],
    ["a.MARKDOWN", true],
    ["a.mdx", false],
    ["a.md.txt", false],
  ])("isMarkdownPath(%s) is %s", (path, yes) => expect(isMarkdownPath(path)).toBe(yes));
});
