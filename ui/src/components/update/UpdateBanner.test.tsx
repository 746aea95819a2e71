import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { DownloadEvent, UpdateHandle } from "@/lib/bindings";
import { DISMISSED_VERSION_KEY, LAST_CHECK_KEY, UPDATE_CHECK_INTERVAL } from "@/hooks/useUpdater";
import { deferred, installMockBridge, type MockBridge } from "@/test/mockBridge";
import { UpdateBanner } from "./UpdateBanner";
import { CHANGELOG_URL } from "./WhatsNewDialog";

const START = Date.UTC(2026, 11, 19, 8, 0, 0);
const HOUR = 3_600_000;

let mock: MockBridge;
let check: ReturnType<typeof vi.fn>;
let relaunch: ReturnType<typeof vi.fn>;

function handle(version: string, body?: string | null, install?: (onEvent: (e: DownloadEvent) => void) => Promise<void>): UpdateHandle {
  return {
    version,
    currentVersion: "1.0.5",
    body,
    date: null,
    downloadAndInstall: vi.fn(async (onEvent?: (e: DownloadEvent) => void) => {
      if (install) await install(onEvent ?? (() => {}));
    }),
  };
}

/** Answers the next checks with these results, in order (an Error rejects). */
function answers(...results: Array<UpdateHandle | null | Error>) {
  for (const r of results) {
    check.mockImplementationOnce(async () => {
      if (r instanceof Error) throw r;
      return r;
    });
  }
}

const advance = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(START);
  localStorage.clear();
  mock = installMockBridge();
  check = vi.fn(async () => null);
  relaunch = vi.fn(async () => {});
  mock.bridge.updater = { check: check as unknown as () => Promise<UpdateHandle | null> };
  mock.bridge.process.relaunch = relaunch as unknown as () => Promise<void>;
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("when the checks run", () => {
  it("first start: one check 5 s after the banner is drawn, stored also when nothing is offered", async () => {
    render(<UpdateBanner />);
    await advance(4_999);
    expect(check).not.toHaveBeenCalled();
    await advance(1);
    expect(check).toHaveBeenCalledTimes(1);
    expect(localStorage.getItem(LAST_CHECK_KEY)).toBe(String(START + 5_000));
    expect(screen.queryByTestId("update-banner")).toBeNull();
  });

  it("a start less than a day after the last check waits for the daily run", async () => {
    localStorage.setItem(LAST_CHECK_KEY, String(START - 23 * HOUR));
    render(<UpdateBanner />);
    await advance(5_000);
    expect(check).not.toHaveBeenCalled();
    await advance(UPDATE_CHECK_INTERVAL - 5_000);
    expect(check).toHaveBeenCalledTimes(1);
    expect(localStorage.getItem(LAST_CHECK_KEY)).toBe(String(START + UPDATE_CHECK_INTERVAL));
  });

  it("a page left open skips the run at 24 h and checks again at 48 h", async () => {
    render(<UpdateBanner />);
    await advance(5_000);
    expect(check).toHaveBeenCalledTimes(1);
    await advance(UPDATE_CHECK_INTERVAL - 5_000);
    expect(check).toHaveBeenCalledTimes(1);
    await advance(UPDATE_CHECK_INTERVAL);
    expect(check).toHaveBeenCalledTimes(2);
  });

  it.each([
    ["", true],
    ["not a time", true],
    [`${START - HOUR}ms`, false], // leading digits count
    [String(START - UPDATE_CHECK_INTERVAL), true],
    [String(START - UPDATE_CHECK_INTERVAL + 5_001), false],
  ])("a stored last check of %j checks at 5 s: %s", async (stored, checks) => {
    localStorage.setItem(LAST_CHECK_KEY, stored);
    render(<UpdateBanner />);
    await advance(5_000);
    expect(check).toHaveBeenCalledTimes(checks ? 1 : 0);
  });

  it("a failed check stores nothing and is logged, so the next start checks again", async () => {
    answers(new Error("offline"));
    const first = render(<UpdateBanner />);
    await advance(5_000);
    expect(localStorage.getItem(LAST_CHECK_KEY)).toBeNull();
    expect(console.error).toHaveBeenCalledWith("Failed to check for updates:", expect.any(Error));
    first.unmount();
    render(<UpdateBanner />);
    await advance(5_000);
    expect(check).toHaveBeenCalledTimes(2);
  });

  it("taking the banner down cancels both timers", async () => {
    render(<UpdateBanner />).unmount();
    await advance(2 * UPDATE_CHECK_INTERVAL);
    expect(check).not.toHaveBeenCalled();
  });
});

describe("the offer", () => {
  it("shows the version, opens the notes with their white space, and closes on the backdrop only", async () => {
    answers(handle("1.0.6", "Line one\n  indented   line"));
    render(<UpdateBanner />);
    await advance(5_000);
    expect(screen.getByText("Vorn 1.0.6 is available!")).toBeTruthy();
    fireEvent.click(screen.getByText("What's new"));
    expect(screen.getByText("What's New in 1.0.6")).toBeTruthy();
    expect(screen.getByRole("dialog").textContent).toContain("Line one\n  indented   line");
    fireEvent.keyDown(document, { key: "Escape" });
    fireEvent.click(screen.getByRole("dialog"));
    expect(screen.queryByRole("dialog")).not.toBeNull();
    fireEvent.click(screen.getByTestId("whats-new-backdrop"));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it.each([undefined, null, ""])("notes of %j: no \"What's new\" button", async (body) => {
    answers(handle("1.0.6", body));
    render(<UpdateBanner />);
    await advance(5_000);
    expect(screen.getByText("Vorn 1.0.6 is available!")).toBeTruthy();
    expect(screen.queryByText("What's new")).toBeNull();
  });

  it("\"Full changelog\" opens the changelog address", async () => {
    answers(handle("1.0.6", "notes"));
    render(<UpdateBanner />);
    await advance(5_000);
    fireEvent.click(screen.getByText("What's new"));
    await act(async () => void fireEvent.click(screen.getByText("Full changelog")));
    expect(mock.calls).toContainEqual({ command: "open_url", args: { url: CHANGELOG_URL } });
    expect(CHANGELOG_URL).toMatch(/^https:\/\//);
  });

  it("a dismissed version is not offered again; another version is", async () => {
    answers(handle("1.0.6", "notes"), handle("1.0.6", "notes"), handle("1.0.7"));
    render(<UpdateBanner />);
    await advance(5_000);
    fireEvent.click(screen.getByLabelText("Remind me later"));
    expect(screen.queryByTestId("update-banner")).toBeNull();
    expect(localStorage.getItem(DISMISSED_VERSION_KEY)).toBe("1.0.6");

    await advance(2 * UPDATE_CHECK_INTERVAL); // the run at 48 h checks again
    expect(check).toHaveBeenCalledTimes(2);
    expect(screen.queryByTestId("update-banner")).toBeNull();

    await advance(UPDATE_CHECK_INTERVAL); // 72 h: the last check is a day old
    expect(check).toHaveBeenCalledTimes(3);
    expect(screen.getByText("Vorn 1.0.7 is available!")).toBeTruthy();
  });

  it("\"Later\" in the notes closes them and sets the offer aside", async () => {
    answers(handle("2.0.0", "notes"));
    render(<UpdateBanner />);
    await advance(5_000);
    fireEvent.click(screen.getByText("What's new"));
    fireEvent.click(screen.getByText("Later"));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(screen.queryByTestId("update-banner")).toBeNull();
    expect(localStorage.getItem(DISMISSED_VERSION_KEY)).toBe("2.0.0");
  });

  it("the banner and open notes hide while a check runs and come back after it", async () => {
    const second = deferred<UpdateHandle | null>();
    answers(handle("1.0.6", "notes"));
    check.mockImplementationOnce(() => second.promise);
    render(<UpdateBanner />);
    await advance(5_000);
    fireEvent.click(screen.getByText("What's new"));
    await advance(2 * UPDATE_CHECK_INTERVAL);
    expect(check).toHaveBeenCalledTimes(2);
    expect(screen.queryByTestId("update-banner")).toBeNull();
    expect(screen.queryByRole("dialog")).toBeNull();
    await act(async () => second.resolve(handle("1.0.6", "notes")));
    expect(screen.getByTestId("update-banner")).toBeTruthy();
    expect(screen.getByRole("dialog")).toBeTruthy();
  });
});

describe("Update Now", () => {
  it("logs the progress in order, disables both buttons while it runs, then restarts", async () => {
    const gate = deferred<void>();
    answers(
      handle("1.0.6", "notes", async (onEvent) => {
        onEvent({ event: "Started", data: { contentLength: 300 } });
        onEvent({ event: "Progress", data: { chunkLength: 100 } });
        onEvent({ event: "Progress", data: { chunkLength: 200 } });
        await gate.promise;
        onEvent({ event: "Finished" });
      }),
    );
    render(<UpdateBanner />);
    await advance(5_000);
    fireEvent.click(screen.getByText("What's new"));
    fireEvent.click(screen.getAllByText("Update Now")[1]); // the dialog's: closes it and installs
    await act(async () => {});
    expect(screen.queryByRole("dialog")).toBeNull();
    fireEvent.click(screen.getByText("What's new"));
    const buttons = screen.getAllByText("Updating...").map((t) => t.closest("button")!);
    expect(buttons).toHaveLength(2);
    expect(buttons.every((b) => b.disabled)).toBe(true);
    expect(relaunch).not.toHaveBeenCalled();
    await act(async () => gate.resolve());
    expect(vi.mocked(console.log).mock.calls).toEqual([
      ["Download started, total bytes:", 300],
      ["Download finished"],
    ]);
    expect(relaunch).toHaveBeenCalledTimes(1);
  });

  it("a failed install is logged and the offer can be taken again", async () => {
    const offer = handle("1.0.6", null, async () => {
      throw "The update was refused: the package's signature does not verify.";
    });
    answers(offer);
    render(<UpdateBanner />);
    await advance(5_000);
    await act(async () => void fireEvent.click(screen.getByText("Update Now")));
    expect(console.error).toHaveBeenCalledWith(
      "Failed to download/install update:",
      "The update was refused: the package's signature does not verify.",
    );
    expect(relaunch).not.toHaveBeenCalled();
    const button = screen.getByText("Update Now").closest("button")!;
    expect(button.disabled).toBe(false);
    await act(async () => void fireEvent.click(button));
    expect(offer.downloadAndInstall).toHaveBeenCalledTimes(2);
  });

  it("no check starts while an install runs", async () => {
    const gate = deferred<void>();
    answers(handle("1.0.6", null, () => gate.promise));
    render(<UpdateBanner />);
    await advance(5_000);
    await act(async () => void fireEvent.click(screen.getByText("Update Now")));
    await advance(4 * UPDATE_CHECK_INTERVAL);
    expect(check).toHaveBeenCalledTimes(1);
    await act(async () => gate.resolve());
  });
});
