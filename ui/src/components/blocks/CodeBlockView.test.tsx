import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useUiStore } from "@/stores/uiStore";
import { resetWorkQueue } from "./workQueue";
import { CodeBlockView } from "./CodeBlockView";

// A stand-in highlighter whose readiness and output the tests control; the real one is tested
// in lib/highlighter.test.ts.
const fake = vi.hoisted(() => {
  const escape = (s: string) => s.replace(/&/g, "&amp;").replace(/</g, "&lt;");
  const instance = {
    languages: new Set(["javascript", "js", "text"]),
    loadLanguage: async () => {},
    highlightSteps: function* (code: string, lang: string, theme: string): Generator<void, string> {
      if (lang === "javascript" && code.includes("BOOM")) throw new Error("grammar failure");
      yield;
      return `<pre class="hl" data-lang="${lang}" data-theme="${theme}"><code>${escape(code)}</code></pre>`;
    },
  };
  const state = {
    ready: null as typeof instance | null,
    promise: null as Promise<typeof instance> | null,
    resolve: () => {},
  };
  const reset = (readyNow: boolean) => {
    state.ready = readyNow ? instance : null;
    state.promise = readyNow
      ? Promise.resolve(instance)
      : new Promise((res) => {
          state.resolve = () => {
            state.ready = instance;
            res(instance);
          };
        });
  };
  return { instance, state, reset };
});

vi.mock("@/lib/highlighter", () => ({
  codeThemeFor: (dark: boolean) => (dark ? "github-dark" : "github-light"),
  isRemote: () => false,
  readyHighlighter: () => fake.state.ready,
  getHighlighter: () => fake.state.promise,
}));

// The test DOM's observer never reports; without one every block counts as near the viewport.
beforeAll(() => vi.stubGlobal("IntersectionObserver", undefined));

beforeEach(() => {
  fake.reset(true);
  useUiStore.setState({ allCodeCollapsed: false, theme: "light" });
});

afterEach(() => {
  cleanup();
  resetWorkQueue();
  vi.useRealTimers();
});

const highlighted = (c: HTMLElement) => c.querySelector<HTMLElement>(".code-block-highlighted pre.hl");

describe("CodeBlockView", () => {
  it("announces the highlighted HTML before it replaces the plain text, and once it is in", async () => {
    const { onDocumentMutation } = await import("@/components/renderer/renderStatus");
    const seen: string[] = [];
    let root: HTMLElement | null = null;
    const state = () => (root && highlighted(root) ? "highlighted" : "plain");
    const end = onDocumentMutation({ before: () => seen.push(`before:${state()}`), after: () => seen.push(`after:${state()}`) });
    const { container } = render(<CodeBlockView language="js" code="let a = 1;" />);
    root = container;
    await vi.waitFor(() => expect(highlighted(container)).not.toBeNull());
    end();
    expect(seen).toEqual(["before:plain", "after:highlighted"]);
  });

  it("shows the trimmed text at once, then the highlighted HTML in the light theme", async () => {
    fake.reset(false);
    const { container } = render(<CodeBlockView language="javascript" code={"\n\n  let x = 1;\n\n"} />);
    const plain = container.querySelector("pre.code-block-plain > code")!;
    expect(plain.textContent).toBe("let x = 1;");
    expect(highlighted(container)).toBeNull();
    await act(async () => fake.state.resolve());
    await vi.waitFor(() => expect(highlighted(container)).not.toBeNull());
    const pre = highlighted(container)!;
    expect(pre.dataset.lang).toBe("javascript");
    expect(pre.dataset.theme).toBe("github-light");
    expect(pre.textContent).toBe("let x = 1;");
    expect(container.querySelector(".code-block-language")!.textContent).toBe("javascript");
  });

  it.each([
    ["no language: no label, highlighted as text", null, "text"],
    ["an empty language: no label", "", "text"],
    ["an alias of a loaded grammar", "js", "js"],
    ["another letter case: plain text", "JavaScript", "text"],
    ["an unknown language", "brainfuck", "text"],
  ])("%s", async (_name, language, expected) => {
    const { container } = render(<CodeBlockView language={language} code="a < b" />);
    await vi.waitFor(() => expect(highlighted(container)).not.toBeNull());
    expect(highlighted(container)!.dataset.lang).toBe(expected);
    const label = container.querySelector(".code-block-language");
    if (language) expect(label!.textContent).toBe(language);
    else expect(label).toBeNull();
  });

  it("falls back to plain text in the same theme when the grammar throws", async () => {
    const { container } = render(<CodeBlockView language="javascript" code="BOOM" />);
    await vi.waitFor(() => expect(highlighted(container)).not.toBeNull());
    expect(highlighted(container)!.dataset.lang).toBe("text");
    expect(highlighted(container)!.textContent).toBe("BOOM");
  });

  it("re-highlights in the dark theme when the theme turns dark, keeping the old HTML until then", async () => {
    const { container } = render(<CodeBlockView language="js" code="x" />);
    await vi.waitFor(() => expect(highlighted(container)?.dataset.theme).toBe("github-light"));
    act(() => useUiStore.setState({ theme: "dracula" }));
    expect(highlighted(container)?.dataset.theme).toBe("github-light");
    await vi.waitFor(() => expect(highlighted(container)?.dataset.theme).toBe("github-dark"));
  });

  it("collapsed: line count, preview of the first line, no copy button; a click on the preview expands", async () => {
    useUiStore.setState({ allCodeCollapsed: true });
    const { container } = render(<CodeBlockView language="js" code={"\nfirst line\nsecond\nthird\n"} />);
    expect(container.querySelector(".code-block-lines")!.textContent).toBe("3 lines");
    expect(container.querySelector(".code-block-preview")!.textContent).toBe("first line...");
    expect(container.querySelector(".copy-button")).toBeNull();
    expect(screen.getByTitle("Expand code")).toBeTruthy();
    fireEvent.click(container.querySelector(".code-block-preview")!);
    expect(container.querySelector(".code-block-preview")).toBeNull();
    expect(container.querySelector(".code-block-lines")).toBeNull();
    expect(screen.getByTitle("Collapse code")).toBeTruthy();
    expect(screen.getByTitle("Copy code")).toBeTruthy();
  });

  it("a one-line block collapsed counts 1 lines; an empty block counts one line", () => {
    useUiStore.setState({ allCodeCollapsed: true });
    const { container } = render(
      <>
        <CodeBlockView language={null} code="only" />
        <CodeBlockView language={null} code={"  \n "} />
      </>,
    );
    const counts = [...container.querySelectorAll(".code-block-lines")].map((e) => e.textContent);
    expect(counts).toEqual(["1 lines", "1 lines"]);
    expect(container.querySelector(".code-block-preview")!.textContent).toBe("only...");
  });

  it("follows every change of the global flag, overriding a block's own choice in between", () => {
    const { container } = render(
      <>
        <CodeBlockView language={null} code="a" />
        <CodeBlockView language={null} code="b" />
      </>,
    );
    const collapsedCount = () => container.querySelectorAll(".code-block-preview").length;
    act(() => useUiStore.getState().toggleAllCodeCollapsed());
    expect(collapsedCount()).toBe(2);
    fireEvent.click(screen.getAllByTitle("Expand code")[0]);
    expect(collapsedCount()).toBe(1);
    // A rerender with the flag unchanged keeps the block's own choice.
    act(() => useUiStore.setState({ zoomLevel: 1.1 }));
    expect(collapsedCount()).toBe(1);
    act(() => useUiStore.getState().toggleAllCodeCollapsed());
    expect(collapsedCount()).toBe(0);
    act(() => useUiStore.getState().toggleAllCodeCollapsed());
    expect(collapsedCount()).toBe(2);
  });

  it("copies the trimmed text and shows the check mark for 2 s", async () => {
    const writeText = vi.fn(() => Promise.resolve());
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    vi.useFakeTimers();
    const { container } = render(<CodeBlockView language={null} code={"\n  a\n  b  \n\n"} />);
    await act(async () => {
      fireEvent.click(screen.getByTitle("Copy code"));
    });
    expect(writeText).toHaveBeenCalledWith("a\n  b");
    expect(container.querySelector(".copy-button-done")).not.toBeNull();
    act(() => vi.advanceTimersByTime(1999));
    expect(container.querySelector(".copy-button-done")).not.toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(container.querySelector(".copy-button-done")).toBeNull();
  });

  it("a failed clipboard write shows no check mark", async () => {
    const writeText = vi.fn(() => Promise.reject(new Error("denied")));
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    const { container } = render(<CodeBlockView language={null} code="a" />);
    await act(async () => {
      fireEvent.click(screen.getByTitle("Copy code"));
    });
    expect(writeText).toHaveBeenCalled();
    expect(container.querySelector(".copy-button-done")).toBeNull();
  });

  it("stays plain when the highlighter cannot be created, and reports that once", async () => {
    const failure = new Error("no engine");
    fake.state.ready = null;
    fake.state.promise = Promise.reject(failure);
    fake.state.promise.catch(() => {});
    const reported = vi.spyOn(Promise, "reject").mockImplementation(() => Promise.resolve() as never);
    const { container } = render(
      <>
        <CodeBlockView language="js" code="x" />
        <CodeBlockView language="js" code="y" />
      </>,
    );
    await act(async () => {
      await new Promise((r) => setTimeout(r, 20));
    });
    expect(container.querySelectorAll("pre.code-block-plain")).toHaveLength(2);
    expect(highlighted(container)).toBeNull();
    expect(reported.mock.calls.filter((c) => c[0] === failure)).toHaveLength(1);
    reported.mockRestore();
  });
});
