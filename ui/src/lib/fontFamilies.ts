import { afterNextTask } from "./nextTask";

// The page's font lists name families that many systems lack. The web view looks a missing family
// up again for every new size and weight it meets (on this kind of system 6–17 ms per list), so
// each start and each zoom step paid for every family before the first one installed. The lists
// stay as the stylesheet declares them; what the page sets on its root element at run time starts
// at the first family this system has, which is the font the web view shows for the whole list.

/** Each list as the stylesheet declares it, by the custom property that carries it. */
export const FONT_LISTS: Readonly<Record<string, readonly string[]>> = {
  "--font-sans": [
    "ui-sans-serif",
    "system-ui",
    "sans-serif",
    "Apple Color Emoji",
    "Segoe UI Emoji",
    "Segoe UI Symbol",
    "Noto Color Emoji",
  ],
  "--font-mono": ["ui-monospace", "SFMono-Regular", "Menlo", "Monaco", "Consolas", "Liberation Mono", "Courier New", "monospace"],
};

export const FONT_FAMILIES_KEY = "vorn-font-families";

// Families every system has: the search ends at them without asking.
const GENERIC = new Set(["serif", "sans-serif", "monospace", "cursive", "fantasy"]);
// Keywords the web view may or may not know; never quoted, or they would name a family.
const KEYWORDS = new Set([...GENERIC, "system-ui", "ui-sans-serif", "ui-serif", "ui-monospace", "ui-rounded"]);

/** One family as CSS writes it. */
export function cssFamily(family: string): string {
  return KEYWORDS.has(family) ? family : `"${family.replace(/["\\]/g, "\\$&")}"`;
}

interface Stored {
  lists: string;
  skip: Record<string, number>;
}

const listsKey = (): string => JSON.stringify(FONT_LISTS);

function readStored(): Record<string, number> | null {
  try {
    const raw = localStorage.getItem(FONT_FAMILIES_KEY);
    if (!raw) return null;
    const stored = JSON.parse(raw) as Partial<Stored>;
    // Written for other lists (an older page): looked up again.
    if (!stored || stored.lists !== listsKey() || typeof stored.skip !== "object" || stored.skip === null) return null;
    const skip: Record<string, number> = {};
    for (const [name, list] of Object.entries(FONT_LISTS)) {
      const n = (stored.skip as Record<string, unknown>)[name];
      if (!Number.isInteger(n) || (n as number) < 0 || (n as number) >= list.length) return null;
      skip[name] = n as number;
    }
    return skip;
  } catch {
    return null;
  }
}

function apply(skip: Record<string, number>): void {
  const root = document.documentElement;
  for (const [name, list] of Object.entries(FONT_LISTS)) {
    const n = skip[name] ?? 0;
    if (n === 0) root.style.removeProperty(name);
    else root.style.setProperty(name, list.slice(n).map(cssFamily).join(", "));
  }
}

/** Before the first frame: the lists as this system was last found to have them. */
export function applyStoredFontFamilies(): void {
  const skip = readStored();
  if (skip) apply(skip);
}

// Wide and narrow glyphs, so that two different fonts hardly ever measure the same.
const PROBE_TEXT = "mmmmmmmmmmwwwwwiiiiill1|0OQ@#%&";

/**
 * Whether the web view has `family`: text in it, falling back to a generic family, measures other
 * than the generic family alone, for either of two unlike generic families.
 */
function familyProbe(): { has: (family: string) => boolean; done: () => void } {
  const span = document.createElement("span");
  span.setAttribute("aria-hidden", "true");
  span.textContent = PROBE_TEXT;
  Object.assign(span.style, {
    position: "absolute",
    left: "-10000px",
    top: "0",
    visibility: "hidden",
    whiteSpace: "pre",
    fontSize: "40px",
    fontWeight: "400",
    fontStyle: "normal",
    contain: "layout style",
  });
  document.body.append(span);
  const width = (families: string) => {
    span.style.fontFamily = families;
    return span.getBoundingClientRect().width;
  };
  const base = { monospace: width("monospace"), serif: width("serif") };
  return {
    has: (family) => {
      const f = cssFamily(family);
      return width(`${f}, monospace`) !== base.monospace || width(`${f}, serif`) !== base.serif;
    },
    done: () => span.remove(),
  };
}

/**
 * Finds which families this system has (the leading ones it lacks, up to the first it has or a
 * generic family), one family per task, stores the answer for the next start
 * and applies it now if it differs from what the page started with (a font installed meanwhile).
 */
export async function checkFontFamilies(): Promise<void> {
  if (typeof document === "undefined" || !document.body) return;
  const before = readStored();
  const skip: Record<string, number> = {};
  const probe = familyProbe();
  try {
    for (const [name, list] of Object.entries(FONT_LISTS)) {
      let n = 0;
      while (n < list.length - 1 && !GENERIC.has(list[n])) {
        await afterNextTask();
        if (probe.has(list[n])) break;
        n++;
      }
      skip[name] = n;
    }
  } finally {
    probe.done();
  }
  try {
    localStorage.setItem(FONT_FAMILIES_KEY, JSON.stringify({ lists: listsKey(), skip } satisfies Stored));
  } catch {
    // Without storage the next start looks them up once more; nothing else depends on it.
  }
  if (!before || Object.keys(skip).some((name) => skip[name] !== before[name])) apply(skip);
}

/**
 * Looks the families up once the first frame is on screen: while the start is busy anyway (the
 * page waits for its document, the highlighter starts), in steps of a few milliseconds, so that a
 * quiet page later is never woken for it.
 */
export function scheduleFontFamilyCheck(): void {
  requestAnimationFrame(() =>
    setTimeout(() => void checkFontFamilies().catch((e) => console.error("Failed to check font families:", e)), 0),
  );
}
