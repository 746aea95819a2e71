import { afterEach, describe, expect, it, vi } from "vitest";
import { createElement } from "react";
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { installMockBridge, sampleDocument } from "@/test/mockBridge";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("markdownLinkTarget", () => {
  it.each([
    ["next.md", "/d/next.md", null],
    ["docs/b.md", "/d/docs/b.md", null],
    ["../up.markdown", "/up.markdown", null],
    ["other.md#set-up", "/d/other.md", "set-up"],
    ["Guide.MD", "/d/Guide.MD", null],
    ["/abs/x.md", "/abs/x.md", null],
    ["file:///abs/y.md#top", "/abs/y.md", "top"],
  ])("%s names %s", async (href, path, fragment) => {
    const { markdownLinkTarget } = await import("./documentLinks");
    expect(markdownLinkTarget(href, "/d/readme.md")).toEqual({ path, fragment });
  });

  it.each([["https://example.org/a.md"], ["#local"], ["notes.txt"], ["picture.png"], ["mailto:a@b.c"]])(
    "%s names no Markdown file",
    async (href) => {
      const { markdownLinkTarget } = await import("./documentLinks");
      expect(markdownLinkTarget(href, "/d/readme.md")).toBeNull();
    },
  );
});

describe("a click on a link to a Markdown file", () => {
  async function setup() {
    vi.resetModules();
    localStorage.clear();
    const mock = installMockBridge();
    mock.on("parse_markdown", (args) => sampleDocument(String(args.path)));
    const { useDocumentStore } = await import("@/stores/documentStore");
    const { onDocumentLinkClick } = await import("./documentLinks");
    const view = render(
      createElement(
        "div",
        { onClick: (e: React.MouseEvent<HTMLElement>) => onDocumentLinkClick(e, "/d/readme.md") },
        createElement("a", { href: "docs/b.md", target: "_blank" }, "next"),
        createElement("span", { dangerouslySetInnerHTML: { __html: '<a href="../raw.md"><b>raw</b></a>' } }),
        createElement("a", { href: "https://example.org" }, "web"),
      ),
    );
    return { mock, useDocumentStore, view };
  }

  it("opens it in a tab, resolved against the document's folder; raw HTML links too", async () => {
    const { mock, useDocumentStore, view } = await setup();
    const onNavigate = vi.fn();
    window.addEventListener("vorn:before-navigate", onNavigate);
    let prevented: boolean | undefined;
    await act(async () => {
      prevented = !fireEvent.click(view.getByText("next"));
    });
    expect(prevented).toBe(true);
    expect(onNavigate).toHaveBeenCalledTimes(1);
    await act(async () => void fireEvent.click(view.getByText("raw")));
    await vi.waitFor(() => expect(useDocumentStore.getState().openFilePaths).toEqual(["/d/docs/b.md", "/raw.md"]));
    expect(mock.calls.filter((c) => c.command === "parse_markdown").map((c) => c.args.path)).toEqual(["/d/docs/b.md", "/raw.md"]);
    window.removeEventListener("vorn:before-navigate", onNavigate);
  });

  it("leaves other links alone", async () => {
    const { useDocumentStore, view } = await setup();
    const web = view.getByText("web");
    let prevented: boolean | null = null;
    // After the page's own handlers: the document sees the click last.
    const last = (e: Event) => {
      prevented = e.defaultPrevented;
      e.preventDefault();
    };
    document.addEventListener("click", last, { once: true });
    fireEvent.click(web);
    expect(prevented).toBe(false);
    expect(useDocumentStore.getState().openFilePaths).toEqual([]);
  });
});
