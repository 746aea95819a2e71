import { afterEach, describe, expect, it } from "vitest";
import { currentHeadingId, jumpOffset, nearestHeadingIndex } from "./readingNavigation";

/** A container at screen top 100 scrolled to `scrollTop`, holding headings at the given screen tops. */
function page(tops: Array<[id: string, top: number]>, scrollTop = 0) {
  const container = document.createElement("div");
  Object.defineProperty(container, "scrollTop", { configurable: true, value: scrollTop, writable: true });
  container.getBoundingClientRect = () => ({ top: 100 }) as DOMRect;
  for (const [id, top] of tops) {
    const h = document.createElement("h2");
    h.id = id;
    h.getBoundingClientRect = () => ({ top }) as DOMRect;
    container.appendChild(h);
  }
  document.body.appendChild(container);
  return container;
}

afterEach(() => {
  document.body.innerHTML = "";
});

describe("current heading", () => {
  it.each([
    ["the last heading at or above the line (container top + 80)", [["a", 50], ["b", 180], ["c", 181]], 500, "b"],
    ["none reached below the top zone", [["a", 300], ["b", 400]], 100, null],
    ["the first near the top, though lower than the line", [["a", 300], ["b", 400]], 99, "a"],
    ["ids without an element are skipped", [["a", 0], ["c", 150]], 500, "c"],
  ] as const)("%s", (_name, tops, scrollTop, expected) => {
    const container = page(tops as unknown as Array<[string, number]>, scrollTop);
    expect(currentHeadingId(["a", "b", "c"], container)).toBe(expected);
  });

  it("is null without a container or headings", () => {
    expect(currentHeadingId(["a"], null)).toBeNull();
    expect(currentHeadingId([], page([]))).toBeNull();
  });

  it("repeated ids resolve to the first element", () => {
    const container = page([["x", 120], ["y", 300]], 500);
    expect(currentHeadingId(["x", "y", "x"], container)).toBe("x");
  });

  it("agrees with a walk over every heading on long lists", () => {
    const tops: Array<[string, number]> = Array.from({ length: 500 }, (_, i) => [`h${i}`, -5000 + i * 23]);
    const ids = tops.map(([id]) => id);
    const container = page(tops, 5000);
    let walked: string | null = null;
    for (const [id, top] of tops) {
      if (top <= 180) walked = id;
      else break;
    }
    expect(currentHeadingId(ids, container)).toBe(walked);
  });
});

describe("headings in runs of blocks", () => {
  it("are placed by their run's box when the run lies wholly on one side of the line", () => {
    // Runs of 10 headings, 230 px each; only the run across the line (at 180) is measured inside.
    const container = page([]);
    const measured: string[] = [];
    const ids: string[] = [];
    for (let r = 0; r < 20; r++) {
      const run = document.createElement("div");
      run.className = "markdown-run";
      const runTop = -2000 + r * 230;
      run.getBoundingClientRect = () => ({ top: runTop, bottom: runTop + 230 }) as DOMRect;
      for (let i = 0; i < 10; i++) {
        const h = document.createElement("h2");
        h.id = `h${r * 10 + i}`;
        ids.push(h.id);
        h.getBoundingClientRect = () => {
          measured.push(h.id);
          return { top: runTop + i * 23 } as DOMRect;
        };
        run.appendChild(h);
      }
      container.appendChild(run);
    }
    Object.defineProperty(container, "scrollTop", { configurable: true, value: 5000 });
    // The line 180 is in the run from 70 to 300: its heading at 70 + 4 * 23 = 162 is the last above.
    expect(currentHeadingId(ids, container)).toBe("h94");
    expect(new Set(measured.map((id) => Math.floor(Number(id.slice(1)) / 10)))).toEqual(new Set([9]));
  });
});

describe("nearest heading", () => {
  it.each([
    ["the closest to container top + 50", [["a", 0], ["b", 140], ["c", 400]], 1],
    ["equal distances: the earlier", [["a", 130], ["b", 170], ["c", 400]], 0],
    ["everything below: the first", [["a", 600], ["b", 700], ["c", 800]], 0],
    ["everything above: the last", [["a", -600], ["b", -500], ["c", -400]], 2],
  ] as const)("%s", (_name, tops, expected) => {
    const container = page(tops as unknown as Array<[string, number]>);
    expect(nearestHeadingIndex(["a", "b", "c"], container)).toBe(expected);
  });

  it("is -1 without container or headings, 0 when no heading is in the page", () => {
    expect(nearestHeadingIndex(["a"], null)).toBe(-1);
    expect(nearestHeadingIndex([], page([]))).toBe(-1);
    expect(nearestHeadingIndex(["gone", "away"], page([]))).toBe(0);
  });

  it("counts in the list's indices when some ids have no element", () => {
    const container = page([["b", 150], ["d", 900]]);
    expect(nearestHeadingIndex(["a", "b", "c", "d"], container)).toBe(1);
  });
});

it("a jump puts the heading 20 px below the container's top", () => {
  const container = page([["a", 700]], 300);
  expect(jumpOffset(container, document.getElementById("a")!)).toBe(300 + 700 - 100 - 20);
});
