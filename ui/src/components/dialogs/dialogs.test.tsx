import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installMockBridge, type MockBridge } from "@/test/mockBridge";
import { AboutDialog } from "./AboutDialog";
import { FaqDialog } from "./FaqDialog";
import { RecentFilesDialog } from "./RecentFilesDialog";
import { ShortcutsDialog } from "./ShortcutsDialog";
import { filterRecent, pathFolder, pathName } from "./recentFiles";
import { buildShortcutGroups } from "./shortcuts";

let mock: MockBridge;
beforeEach(() => {
  mock = installMockBridge();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const press = (key: string) => {
  const e = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true });
  act(() => void document.dispatchEvent(e));
  return e;
};

describe("recent paths", () => {
  it.each([
    ["/home/u/docs/a.md", "a.md", "/home/u/docs"],
    ["C:\\notes\\a.md", "a.md", "C:/notes"],
    ["/a.md", "a.md", "/"],
    ["a.md", "a.md", "/"],
    ["/dir/", "/dir/", "/dir"],
  ])("%s → %s in %s", (path, name, folder) => {
    expect([pathName(path), pathFolder(path)]).toEqual([name, folder]);
  });

  it("filters by name or folder in any letter case", () => {
    const paths = ["/w/Docs/a.md", "/w/notes/DOCS.md", "/w/x/b.md"];
    expect(filterRecent(paths, "docs")).toEqual(["/w/Docs/a.md", "/w/notes/DOCS.md"]);
    expect(filterRecent(paths, "")).toEqual(paths);
    expect(filterRecent(paths, "zzz")).toEqual([]);
  });
});

describe("RecentFilesDialog", () => {
  function palette(recentFiles: string[]) {
    const onClose = vi.fn();
    const onOpenFile = vi.fn();
    const view = render(<RecentFilesDialog isOpen recentFiles={recentFiles} onClose={onClose} onOpenFile={onOpenFile} />);
    const field = screen.getByPlaceholderText("Search recent files...");
    return { onClose, onOpenFile, field, view };
  }
  const selected = () => document.querySelector("[data-selected]")?.getAttribute("title");

  it("arrows stop at both ends, Enter opens the selected row then closes", () => {
    const { field, onOpenFile, onClose } = palette(["/a/one.md", "/a/two.md", "/b/three.md"]);
    expect(screen.getByText("3 recent files")).toBeTruthy();
    fireEvent.keyDown(field, { key: "ArrowUp" });
    expect(selected()).toBe("/a/one.md");
    for (let i = 0; i < 4; i++) fireEvent.keyDown(field, { key: "ArrowDown" });
    expect(selected()).toBe("/b/three.md");
    fireEvent.change(field, { target: { value: "t" } });
    expect(selected()).toBe("/a/two.md");
    fireEvent.keyDown(field, { key: "Enter" });
    expect(onOpenFile).toHaveBeenCalledWith("/a/two.md");
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("with no files or no match: the empty texts, and Enter does nothing", () => {
    const { field, onOpenFile, view } = palette([]);
    expect(screen.getByText("No recent files")).toBeTruthy();
    expect(screen.getByText("0 recent files")).toBeTruthy();
    fireEvent.keyDown(field, { key: "Enter" });
    expect(onOpenFile).not.toHaveBeenCalled();
    view.unmount();
    const again = palette(["/a/one.md"]);
    fireEvent.change(again.field, { target: { value: "zz" } });
    expect(screen.getByText('No files match "zz"')).toBeTruthy();
    expect(screen.getByText("1 recent files")).toBeTruthy();
  });

  it("Escape closes it and reaches no other listener", () => {
    const other = vi.fn();
    document.addEventListener("keydown", other);
    const { onClose } = palette(["/a.md"]);
    const e = press("Escape");
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(e.defaultPrevented).toBe(true);
    expect(other).not.toHaveBeenCalled();
    document.removeEventListener("keydown", other);
  });

  it("Browse opens the chosen file; a cancelled or failed dialog leaves the palette open", async () => {
    const { onOpenFile, onClose } = palette(["/a.md"]);
    mock.on("open_file", () => null);
    await act(async () => fireEvent.click(screen.getByText("Browse...")));
    mock.on("open_file", () => {
      throw "Failed to open dialog";
    });
    await act(async () => fireEvent.click(screen.getByText("Browse...")));
    expect(onClose).not.toHaveBeenCalled();
    mock.on("open_file", () => "/picked.md");
    await act(async () => fireEvent.click(screen.getByText("Browse...")));
    expect(onOpenFile).toHaveBeenCalledWith("/picked.md");
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

describe("AboutDialog", () => {
  it("shows the version; Escape, the overlay and the close button close it", async () => {
    const onClose = vi.fn();
    await act(async () => void render(<AboutDialog isOpen isSplash={false} onClose={onClose} />));
    expect(screen.getByText("Version 1.0.5")).toBeTruthy();
    press("Escape");
    fireEvent.click(screen.getByTestId("modal-overlay"));
    fireEvent.click(screen.getByRole("dialog"));
    fireEvent.click(screen.getByTitle("Close"));
    expect(onClose).toHaveBeenCalledTimes(3);
    fireEvent.click(screen.getByText("support@vellumor.app"));
    expect(mock.calls.at(-1)).toEqual({ command: "open_url", args: { url: "mailto:support@vellumor.app" } });
  });

  it("as the splash only Get Started closes it; a failed version query hides the version line", async () => {
    mock.bridge.app.getVersion = async () => {
      throw new Error("no");
    };
    const onClose = vi.fn();
    await act(async () => void render(<AboutDialog isOpen isSplash onClose={onClose} />));
    expect(screen.queryByText(/^Version/)).toBeNull();
    press("Escape");
    fireEvent.click(screen.getByTestId("modal-overlay"));
    expect(screen.queryByTitle("Close")).toBeNull();
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByText("Get Started"));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("draws nothing while closed and fades in after opening", async () => {
    vi.useFakeTimers();
    const view = render(<AboutDialog isOpen={false} isSplash={false} onClose={() => {}} />);
    expect(screen.queryByRole("dialog")).toBeNull();
    view.rerender(<AboutDialog isOpen isSplash={false} onClose={() => {}} />);
    expect(screen.getByRole("dialog").className).toContain("opacity-0");
    await act(async () => void vi.advanceTimersByTime(10));
    expect(screen.getByRole("dialog").className).toContain("opacity-100");
  });
});

describe("ShortcutsDialog", () => {
  it("six groups, 32 rows; every modifier row starts with the platform's cap", () => {
    for (const mod of ["Ctrl", "⌘"]) {
      const groups = buildShortcutGroups(mod);
      expect(groups.map((g) => g.category)).toEqual(["File", "Tabs", "View", "Edit", "Navigation", "Help"]);
      const rows = groups.flatMap((g) => g.items);
      expect(rows).toHaveLength(32);
      expect(rows.filter((r) => r.keys.length > 1).every((r) => r.keys[0] === mod)).toBe(true);
      expect(rows.find((r) => r.action === "Find Previous")!.keys).toEqual([mod, "Shift", "G"]);
    }
    render(<ShortcutsDialog isOpen onClose={() => {}} />);
    expect(screen.getAllByTestId("shortcut-row")).toHaveLength(32);
    expect(screen.getAllByTestId("shortcut-row")[1].textContent).toBe("Open RecentCtrl+Shift+O");
  });
});

describe("FaqDialog", () => {
  it("keeps its tab and open answer between openings; another tab closes every answer", () => {
    const view = render(<FaqDialog isOpen onClose={() => {}} />);
    expect(screen.getByText("The app won't start / crashes on launch")).toBeTruthy();
    fireEvent.click(screen.getByRole("tab", { name: "Technical" }));
    fireEvent.click(screen.getByText("What file formats does Vorn support?"));
    expect(screen.getByText(/Input \(viewing\):/).textContent).toBe(
      "Input (viewing):\n• Markdown (.md, .markdown)\n• Text files (.txt)\n\nExport:\n• PDF\n• HTML",
    );
    view.rerender(<FaqDialog isOpen={false} onClose={() => {}} />);
    view.rerender(<FaqDialog isOpen onClose={() => {}} />);
    expect(screen.getByText(/Input \(viewing\):/)).toBeTruthy();
    fireEvent.click(screen.getByRole("tab", { name: "Troubleshooting" }));
    fireEvent.click(screen.getByRole("tab", { name: "Technical" }));
    expect(screen.queryByText(/Input \(viewing\):/)).toBeNull();
  });
});
