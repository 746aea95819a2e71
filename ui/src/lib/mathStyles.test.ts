import { afterEach, describe, expect, it, vi } from "vitest";

afterEach(() => {
  vi.resetModules();
  vi.unstubAllGlobals();
  document.head.querySelectorAll("style[data-katex]").forEach((s) => s.remove());
});

describe("the typesetter's styles and fonts", () => {
  it("installs its stylesheet once", async () => {
    const { installKatexStyles } = await import("./mathStyles");
    installKatexStyles();
    installKatexStyles();
    // (The test runner hands stylesheets over empty; their text is checked in MathView's tests.)
    expect(document.head.querySelectorAll("style[data-katex]").length).toBe(1);
  });

  it("asks for each of its fonts not yet loaded, once, and for no other font", async () => {
    const face = (family: string, status: string) => ({ family, status, load: vi.fn(() => Promise.resolve()) });
    const faces = [face('"KaTeX_Main"', "unloaded"), face("KaTeX_Math", "loaded"), face("Other", "unloaded"), face("KaTeX_Size1", "unloaded")];
    vi.stubGlobal("document", Object.assign(Object.create(document), { fonts: { forEach: (f: (x: unknown) => void) => faces.forEach(f) } }));
    const { loadMathFonts } = await import("./mathStyles");
    loadMathFonts();
    loadMathFonts();
    expect(faces.map((f) => f.load.mock.calls.length)).toEqual([1, 0, 0, 1]);
  });
});
