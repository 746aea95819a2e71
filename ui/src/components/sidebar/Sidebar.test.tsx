import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { createRef } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { TocEntry } from "@/lib/types";
import { useUiStore } from "@/stores/uiStore";
import { Sidebar } from "./Sidebar";

const TOC: TocEntry[] = [
  { id: "intro", text: "Intro", level: 1 },
  { id: "setup", text: "Setup", level: 2 },
  { id: "intro", text: "Intro", level: 3 },
  { id: "missing", text: "Missing", level: 5 },
];

function setup(props: Partial<Parameters<typeof Sidebar>[0]> = {}) {
  const contentRef = createRef<HTMLDivElement>() as { current: HTMLDivElement | null };
  const container = document.createElement("div");
  container.scrollTo = vi.fn() as unknown as HTMLElement["scrollTo"];
  container.getBoundingClientRect = () => ({ top: 50 }) as DOMRect;
  for (const id of ["intro", "setup"]) {
    const h = document.createElement("h1");
    h.id = id;
    h.getBoundingClientRect = () => ({ top: id === "intro" ? 400 : 900 }) as DOMRect;
    container.appendChild(h);
  }
  document.body.appendChild(container);
  contentRef.current = container;
  const handlers = { onShowAbout: vi.fn(), onShowShortcuts: vi.fn(), onShowFAQ: vi.fn(), onBeforeNavigate: vi.fn() };
  render(<Sidebar toc={TOC} contentRef={contentRef} currentHeadingId="intro" {...handlers} {...props} />);
  return { container, ...handlers };
}

beforeEach(() => {
  localStorage.clear();
  useUiStore.setState({ sidebarOpen: true, theme: "light" });
});
afterEach(() => {
  cleanup();
  document.body.innerHTML = "";
  vi.restoreAllMocks();
});

describe("Sidebar", () => {
  it("lists the table of contents by level and marks every entry of the current id", () => {
    setup();
    const entries = screen.getAllByRole("button", { name: /Intro|Setup|Missing/ });
    expect(entries.map((e) => e.textContent)).toEqual(["Intro", "Setup", "Intro", "Missing"]);
    expect(entries.map((e) => e.dataset.current === "true")).toEqual([true, false, true, false]);
    expect(entries[1].className).toContain("pl-6");
    expect(entries[3].className).toContain("pl-14");
    expect(screen.getByText("Vorn")).toBeTruthy();
  });

  it("a click records the position and scrolls the heading to 20 px below the top", async () => {
    const { container, onBeforeNavigate } = setup();
    await act(async () => fireEvent.click(screen.getAllByRole("button", { name: "Intro" })[1]));
    expect(onBeforeNavigate).toHaveBeenCalledTimes(1);
    expect(container.scrollTo).toHaveBeenCalledWith({ top: 400 - 50 - 20, behavior: "smooth" });
  });

  it("a heading that is not in the page records nothing; a failing recorder is logged and the jump goes on", async () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    const onBeforeNavigate = vi.fn(() => {
      throw new Error("boom");
    });
    const { container } = setup({ onBeforeNavigate });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Missing" })));
    expect(onBeforeNavigate).not.toHaveBeenCalled();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Setup" })));
    expect(log).toHaveBeenCalledWith("Error in onBeforeNavigate:", expect.any(Error));
    expect(container.scrollTo).toHaveBeenCalledTimes(1);
  });

  it("shows the hint without headings", () => {
    setup({ toc: [] });
    expect(screen.getByText("Open a markdown file to see the table of contents")).toBeTruthy();
  });

  it("collapses to icons: the body holds only the expand button", () => {
    setup();
    fireEvent.click(screen.getByTitle("Collapse (Ctrl+B)"));
    expect(useUiStore.getState().sidebarOpen).toBe(false);
    expect(screen.queryByText("Intro")).toBeNull();
    expect(screen.queryByText("Vorn")).toBeNull();
    expect(screen.getByTitle("Expand (Ctrl+B)")).toBeTruthy();
    fireEvent.click(screen.getByTitle("Show Table of Contents"));
    expect(useUiStore.getState().sidebarOpen).toBe(true);
  });

  it("footer buttons: help dialogs, a theme click cycles, the flyout picks", () => {
    const { onShowAbout, onShowShortcuts, onShowFAQ } = setup();
    fireEvent.click(screen.getByTitle("Keyboard Shortcuts (Ctrl+/)"));
    fireEvent.click(screen.getByTitle("FAQ (Ctrl+Shift+/)"));
    fireEvent.click(screen.getByTitle("About (Ctrl+I)"));
    expect([onShowShortcuts, onShowFAQ, onShowAbout].map((f) => f.mock.calls.length)).toEqual([1, 1, 1]);
    fireEvent.click(screen.getByTitle("Cycle Theme (Ctrl+T)"));
    expect(useUiStore.getState().theme).toBe("atom-one-light");
    const flyout = screen.getByTestId("theme-flyout");
    const names = [...flyout.querySelectorAll("button")].map((b) => b.textContent);
    expect(names.slice(0, 2)).toEqual(["Light", "Atom One Light"]);
    expect(flyout.textContent).toMatch(/^Light.*Alabaster.*Dark.*Tokyo Night$/);
    fireEvent.click(flyout.querySelector('[data-theme-id="nord"]')!);
    expect(useUiStore.getState().theme).toBe("nord");
    expect(localStorage.getItem("vorn-theme")).toBe("nord");
    expect(flyout.querySelector('[data-theme-id="nord"] svg')).toBeTruthy();
  });
});
