import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { renderDiagram } from "@/lib/mermaid";
import { useUiStore } from "@/stores/uiStore";
import { resetWorkQueue } from "./workQueue";
import { diagramKind, MermaidView } from "./MermaidView";

// Mermaid needs a real layout engine; it runs in the end-to-end tests. Here it is a stand-in.
vi.mock("@/lib/mermaid", () => ({ renderDiagram: vi.fn() }));
const render$ = vi.mocked(renderDiagram);

// The test DOM's observer never reports; without one every block counts as near the viewport.
beforeAll(() => vi.stubGlobal("IntersectionObserver", undefined));

beforeEach(() => {
  useUiStore.setState({ allCodeCollapsed: false, theme: "light" });
  render$.mockReset();
  render$.mockImplementation(async (id, code, dark) => `<svg id="${id}" data-dark="${dark}"><text>${code}</text></svg>`);
});

afterEach(() => {
  cleanup();
  resetWorkQueue();
});

const svg = (c: HTMLElement) => c.querySelector<SVGElement>(".mermaid-container .mermaid-diagram svg");

describe("MermaidView", () => {
  it("shows a placeholder, then the diagram with its header", async () => {
    const { container } = render(<MermaidView code={"\n graph TD\n  A-->B\n"} />);
    expect(container.querySelector(".mermaid-container .mermaid-placeholder")).not.toBeNull();
    await vi.waitFor(() => expect(svg(container)).not.toBeNull());
    expect(render$).toHaveBeenCalledTimes(1);
    const [id, code, dark] = render$.mock.calls[0];
    expect(id).toMatch(/^mermaid-[^:]+$/);
    expect(code).toBe("graph TD\n  A-->B");
    expect(dark).toBe(false);
    expect(container.textContent).toContain("mermaid (graph)");
    expect(screen.getByTitle("Collapse diagram")).toBeTruthy();
    expect(container.querySelector(".mermaid-placeholder")).toBeNull();
  });

  it("gives each view its own render id and keeps it", async () => {
    const { rerender } = render(
      <>
        <MermaidView code="graph A" />
        <MermaidView code="graph B" />
      </>,
    );
    await vi.waitFor(() => expect(render$).toHaveBeenCalledTimes(2));
    rerender(
      <>
        <MermaidView code="graph A2" />
        <MermaidView code="graph B" />
      </>,
    );
    await vi.waitFor(() => expect(render$).toHaveBeenCalledTimes(3));
    const ids = render$.mock.calls.map((c) => c[0]);
    expect(ids[0]).not.toBe(ids[1]);
    expect(ids[2]).toBe(ids[0]);
  });

  it("shows the error box with the message and the source as written", async () => {
    render$.mockRejectedValueOnce(new Error("Parse error on line 2"));
    const source = "graph TD\n  A-->\n";
    const { container } = render(<MermaidView code={source} />);
    await vi.waitFor(() => expect(container.textContent).toContain("Mermaid diagram error"));
    expect(container.querySelector(".mermaid-error-message")!.textContent).toBe("Parse error on line 2");
    expect(container.querySelector("summary")!.textContent).toBe("Show source");
    expect(container.querySelector("details pre")!.textContent).toBe(source);
    expect(container.querySelector(".collapse-button")).toBeNull();
  });

  it("a failure without a message reads Failed to render diagram", async () => {
    render$.mockRejectedValueOnce("nope");
    const { container } = render(<MermaidView code="x" />);
    await vi.waitFor(() => expect(container.querySelector(".mermaid-error-message")?.textContent).toBe("Failed to render diagram"));
  });

  it("collapses with the global flag and by its own toggle; the preview expands on click", async () => {
    const { container } = render(<MermaidView code="pie" />);
    await vi.waitFor(() => expect(svg(container)).not.toBeNull());
    act(() => useUiStore.getState().toggleAllCodeCollapsed());
    expect(svg(container)).toBeNull();
    expect(container.querySelector(".mermaid-preview")!.textContent).toBe("Click to expand diagram");
    expect(screen.getByTitle("Expand diagram")).toBeTruthy();
    fireEvent.click(container.querySelector(".mermaid-preview")!);
    expect(svg(container)).not.toBeNull();
    fireEvent.click(screen.getByTitle("Collapse diagram"));
    expect(svg(container)).toBeNull();
  });

  it("draws again with the dark diagram theme when the theme turns dark, keeping the old one until then", async () => {
    const { container } = render(<MermaidView code="graph LR" />);
    await vi.waitFor(() => expect(svg(container)?.getAttribute("data-dark")).toBe("false"));
    let finish: (s: string) => void = () => {};
    render$.mockImplementationOnce(() => new Promise((r) => (finish = r)));
    act(() => useUiStore.setState({ theme: "nord" }));
    await vi.waitFor(() => expect(render$).toHaveBeenCalledTimes(2));
    expect(render$.mock.calls[1][2]).toBe(true);
    expect(svg(container)?.getAttribute("data-dark")).toBe("false");
    await act(async () => finish('<svg data-dark="true"></svg>'));
    expect(svg(container)?.getAttribute("data-dark")).toBe("true");
  });

  it("drops a result that arrives after a newer request", async () => {
    let first: (s: string) => void = () => {};
    render$.mockImplementationOnce(() => new Promise((r) => (first = r)));
    const { container, rerender } = render(<MermaidView code="graph OLD" />);
    await vi.waitFor(() => expect(render$).toHaveBeenCalledTimes(1));
    rerender(<MermaidView code="graph NEW" />);
    await act(async () => first('<svg data-v="old"></svg>'));
    await vi.waitFor(() => expect(svg(container)).not.toBeNull());
    expect(svg(container)!.textContent).toBe("graph NEW");
  });
});

describe("diagramKind", () => {
  it.each([
    ["graph TD\nA-->B", "graph"],
    ["sequenceDiagram\n  A->>B: hi", "sequenceDiagram"],
    ["  pie title Pets\n", "pie"],
    ["", "diagram"],
    [" \n\n ", "diagram"],
  ])("%j → %s", (code, kind) => {
    expect(diagramKind(code)).toBe(kind);
  });
});
