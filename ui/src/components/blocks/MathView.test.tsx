import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cleanup, render } from "@testing-library/react";
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import * as math from "@/lib/math";
import { resetWorkQueue } from "./workQueue";
import { MathView } from "./MathView";

vi.mock("@/lib/math", async (importOriginal) => {
  const real = await importOriginal<typeof import("@/lib/math")>();
  return { ...real, loadKatex: vi.fn(real.loadKatex) };
});
const loadKatex = vi.mocked(math.loadKatex);

// KaTeX refuses to typeset in quirks mode; the page has a doctype, the test document needs one.
beforeAll(() => {
  // The test DOM's observer never reports; without one every block counts as near the viewport.
  vi.stubGlobal("IntersectionObserver", undefined);
  Object.defineProperty(document, "compatMode", { value: "CSS1Compat", configurable: true });
});

afterEach(() => {
  cleanup();
  resetWorkQueue();
});

async function typeset(container: HTMLElement): Promise<void> {
  await vi.waitFor(() => expect(container.querySelector(".katex, .katex-error, .math-error")).not.toBeNull(), { timeout: 5000 });
}

describe("MathView", () => {
  it("announces the typesetting around the change of its element", async () => {
    const { onDocumentMutation } = await import("@/components/renderer/renderStatus");
    const seen: string[] = [];
    let element: Element | null = null;
    const end = onDocumentMutation({
      before: () => seen.push(`before:${element?.querySelector(".katex") ? "typeset" : "source"}`),
      after: () => seen.push(`after:${element?.querySelector(".katex") ? "typeset" : "source"}`),
    });
    const { container } = render(<MathView value="y^3" displayMode={false} />);
    element = container.firstElementChild;
    await typeset(container);
    end();
    expect(seen.slice(-2)).toEqual(["before:source", "after:typeset"]);
  });

  it("typesets display math in a div with the visible rendering and a MathML copy", async () => {
    const { container } = render(<MathView value={"\\frac{a}{b}"} displayMode />);
    const el = container.firstElementChild as HTMLElement;
    expect(el.tagName).toBe("DIV");
    expect(el.className).toBe("math-display");
    // The source shows until the formula is typeset.
    expect(el.textContent).toBe("\\frac{a}{b}");
    await typeset(container);
    expect(el.querySelector(".katex-display .katex-html")).not.toBeNull();
    expect(el.querySelector(".katex-mathml math")).not.toBeNull();
  });

  it("typesets inline math in a span", async () => {
    const { container } = render(<MathView value="x^2" displayMode={false} />);
    const el = container.firstElementChild as HTMLElement;
    expect(el.tagName).toBe("SPAN");
    expect(el.className).toBe("math-inline");
    await typeset(container);
    expect(el.querySelector(".katex")).not.toBeNull();
    expect(el.querySelector(".katex-display")).toBeNull();
  });

  it("shows a TeX syntax error inside the formula in the error colour, not as a math error", async () => {
    const { container } = render(<MathView value={"\\frac{a"} displayMode={false} />);
    await typeset(container);
    const err = container.querySelector<HTMLElement>(".katex-error")!;
    expect(err).not.toBeNull();
    expect(err.getAttribute("style")).toMatch(/#ef4444/i);
    expect(container.textContent).not.toContain("Math error: ");
  });

  it("does not carry out commands that need trust", async () => {
    const { container } = render(
      <MathView value={"\\href{javascript:alert(1)}{x} \\htmlClass{evil}{y} \\htmlId{i}{z}"} displayMode={false} />,
    );
    await typeset(container);
    expect(container.querySelector("a")).toBeNull();
    expect(container.querySelector(".evil")).toBeNull();
    expect(container.querySelector("#i")).toBeNull();
  });

  it("shows a thrown failure as a math error, and new input brings the formula back", async () => {
    const real = await math.loadKatex();
    loadKatex.mockResolvedValueOnce(() => {
      throw new Error("bad font table");
    });
    loadKatex.mockResolvedValueOnce(() => {
      throw { code: 1 };
    });
    const { container, rerender } = render(<MathView value="a" displayMode={false} />);
    await vi.waitFor(() => expect(container.textContent).toBe("Math error: bad font table"));
    const err = container.firstElementChild as HTMLElement;
    expect(err.tagName).toBe("SPAN");
    expect(err.className).toBe("math-error");

    rerender(<MathView value="b" displayMode={false} />);
    await vi.waitFor(() => expect(container.textContent).toBe("Math error: Failed to render math"));

    loadKatex.mockResolvedValueOnce(real);
    rerender(<MathView value="c" displayMode />);
    await typeset(container);
    expect(container.querySelector(".math-display .katex")).not.toBeNull();
  });

  it("typesets again when the value changes", async () => {
    const { container, rerender } = render(<MathView value="a" displayMode={false} />);
    await typeset(container);
    rerender(<MathView value={"\\beta"} displayMode={false} />);
    await vi.waitFor(() => expect(container.querySelector("annotation")?.textContent).toBe("\\beta"));
  });

  it("points every font of the stylesheet at its bundled woff2 file only", async () => {
    // The test runner does not load stylesheets, so the packaged file is read directly.
    const original = readFileSync(resolve(__dirname, "../../../node_modules/katex/dist/katex.min.css"), "utf8");
    const { katexStylesheet } = await import("@/lib/mathStyles");
    const css = katexStylesheet(original);
    const faces = css.match(/@font-face\{[^}]*\}/g)!;
    expect(faces.length).toBe(original.match(/@font-face/g)!.length);
    for (const face of faces) {
      const sources = face.match(/src:[^;}]*/)![0];
      expect(sources).toMatch(/^src:url\("[^"]*KaTeX_[\w-]+\.woff2"\) format\("woff2"\)$/);
    }
    expect(css).not.toMatch(/\.ttf|truetype|\.woff\)/);
    // The rest of the stylesheet is unchanged.
    expect(css.replace(/@font-face\{[^}]*\}/g, "")).toBe(original.replace(/@font-face\{[^}]*\}/g, ""));
  });
});
