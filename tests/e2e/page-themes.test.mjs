// The twelve palettes as the real web view paints them: cycling with mod+T walks the themes in
// order, and body's background and text colours are each theme's own (a named dark theme's
// class must outrank the plain dark palette on body).
import { test } from "node:test";
import assert from "node:assert/strict";
import { startApp } from "./lib/harness.mjs";
import { markdownFiles, pressKeys, screenshot, waitForState } from "./page-lib.mjs";

// id, --background, --foreground, --primary
const PALETTES = [
  ["light", "0 0% 100%", "0 0% 3.9%", "0 0% 9%"],
  ["atom-one-light", "0 0% 98%", "220 9% 24%", "221 83% 60%"],
  ["github-light", "0 0% 100%", "210 12% 16%", "212 92% 42%"],
  ["solarized-light", "44 87% 94%", "194 14% 40%", "205 69% 49%"],
  ["ayu-light", "0 0% 99%", "210 7% 37%", "35 100% 62%"],
  ["alabaster", "0 0% 97%", "0 0% 0%", "204 82% 40%"],
  ["dark", "0 0% 3.9%", "0 0% 98%", "0 0% 98%"],
  ["one-dark-pro", "220 13% 18%", "219 14% 71%", "207 82% 66%"],
  ["dracula", "231 15% 18%", "60 30% 96%", "265 89% 78%"],
  ["nord", "220 16% 22%", "218 27% 92%", "193 43% 67%"],
  ["github-dark", "215 21% 11%", "210 17% 82%", "212 92% 45%"],
  ["tokyo-night", "228 23% 13%", "227 35% 75%", "217 89% 72%"],
];

function hslToRgb(triplet) {
  const [h, s, l] = triplet.split(" ").map((v) => parseFloat(v));
  const sat = s / 100;
  const light = l / 100;
  const k = (n) => (n + h / 30) % 12;
  const a = sat * Math.min(light, 1 - light);
  const f = (n) => light - a * Math.max(-1, Math.min(k(n) - 3, Math.min(9 - k(n), 1)));
  return [f(0), f(8), f(4)].map((v) => v * 255);
}

function assertColour(actual, triplet, what) {
  const got = actual.match(/[\d.]+/g).slice(0, 3).map(Number);
  const want = hslToRgb(triplet);
  for (let i = 0; i < 3; i++) assert.ok(Math.abs(got[i] - want[i]) <= 1.5, `${what}: ${actual} is not hsl(${triplet})`);
}

test("mod+T walks the twelve themes in order, each painting its own palette", async () => {
  const files = markdownFiles({ "t.md": "# Theme check\n\nA [link](https://example.org) in the text.\n" });
  const app = await startApp({ args: [files.path("t.md")] });
  try {
    await waitForState(app, (s) => s.heading === "Theme check");
    for (let i = 0; i < PALETTES.length; i++) {
      const [id, background, foreground, primary] = PALETTES[i];
      if (i > 0) await pressKeys(app, "ctrl+t");
      const s = await waitForState(app, (s) => (s.storage.theme ?? "light") === id, { timeout: 5000 });
      const dark = i >= 6;
      assert.match(s.body, new RegExp(`\\b${dark ? "dark" : "light"}\\b`));
      if (id !== "light" && id !== "dark") assert.match(s.body, new RegExp(`\\btheme-${id}\\b`));
      const colours = await app.execute(`
        const cs = getComputedStyle(document.body);
        const a = document.querySelector('article a');
        return [cs.backgroundColor, cs.color, a ? getComputedStyle(a).color : null];`);
      assertColour(colours[0], background, `${id} background`);
      assertColour(colours[1], foreground, `${id} text`);
      if (colours[2]) assertColour(colours[2], primary, `${id} link`);
      screenshot(app, `page-theme-${id}`);
    }
    // And round again to the first.
    await pressKeys(app, "ctrl+t");
    await waitForState(app, (s) => s.storage.theme === "light");
  } finally {
    await app.stop();
  }
});

/** Body's background as the bootstrap script alone paints it: html's classes, none on body. */
const BOOTSTRAP_PAINT = `
  const saved = document.body.className;
  document.body.className = "";
  const painted = getComputedStyle(document.body).backgroundColor;
  document.body.className = saved;
  return { painted, kept: getComputedStyle(document.body).backgroundColor, html: document.documentElement.className, body: saved,
           dark: matchMedia("(prefers-color-scheme: dark)").matches, stored: localStorage.getItem("vorn-theme") };`;

test("the first start follows the system's dark preference with one theme from the first frame", async () => {
  const app = await startApp({ env: { GTK_THEME: "Adwaita:dark" } });
  try {
    await waitForState(app, (s) => s.main.includes("Welcome to Vorn"));
    let r = await app.execute(BOOTSTRAP_PAINT);
    assert.equal(r.dark, true, "the web view reports the dark preference");
    assert.equal(r.stored, null, "nothing is stored before the user chooses");
    assert.equal(r.html, "dark theme-one-dark-pro");
    assert.equal(r.body, "dark theme-one-dark-pro");
    assertColour(r.painted, "220 13% 18%", "before the page's script");
    assertColour(r.kept, "220 13% 18%", "after it");
    screenshot(app, "page-theme-first-start-dark");

    // A stored named dark theme, too, shows from the first frame rather than the plain dark one.
    await app.execute(`localStorage.setItem("vorn-theme", "tokyo-night"); location.reload(); return true;`);
    await app.waitFor(`return document.body.classList.contains("theme-tokyo-night")`, { timeout: 20000 });
    r = await app.execute(BOOTSTRAP_PAINT);
    assertColour(r.painted, "228 23% 13%", "tokyo-night before the page's script");
    assertColour(r.kept, "228 23% 13%", "tokyo-night after it");
  } finally {
    await app.stop();
  }
});

test("the first start with a light preference shows the plain light theme throughout", async () => {
  const app = await startApp();
  try {
    await waitForState(app, (s) => s.main.includes("Welcome to Vorn"));
    const r = await app.execute(BOOTSTRAP_PAINT);
    assert.equal(r.dark, false);
    assert.equal(r.html, "light");
    assert.equal(r.body, "light");
    assertColour(r.painted, "0 0% 100%", "before the page's script");
  } finally {
    await app.stop();
  }
});
