// Scroll memory per tab in the real app, with a document of 3,000 blocks that is drawn slice by
// slice each time its tab is shown: a tab opens at its own offset (a tab never scrolled at its top),
// the restore lands at once and what is on screen is drawn first, and quick switches leave every tab's
// memory as it was.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { startApp } from "./lib/harness.mjs";
import { longDocument, markdownFiles, screenshot } from "./page-lib.mjs";

let app;
let files;

const BLOCKS = 3000;

/** A long document of varied blocks: rich inline text, lists and quotes, slow enough to draw. */
function richLongDocument(title, blocks) {
  const inline = "Some **bold**, some *emphasis*, `code`, a [link](https://example.org) and ~~struck~~ words. ";
  const out = [`# ${title}`];
  for (let i = 0; i < blocks; i++) {
    if (i % 10 === 9) out.push(`## Section ${i}`);
    else if (i % 10 === 5) out.push(`- item ${i} ${inline}\n- second ${inline}\n  - nested ${inline}`);
    else if (i % 10 === 7) out.push(`> Quote ${i}. ${inline.repeat(2)}`);
    else out.push(`Paragraph ${i + 1}. ${inline.repeat(4)}`);
  }
  return out.join("\n\n") + "\n";
}

/** Clicks the tab of `path` and answers the container as the click left it (one round trip). */
const CLICK_TAB = `
  const tab = [...document.querySelectorAll('[role="tab"]')].find((t) => t.title === arguments[0]);
  tab.click();
  const c = document.querySelector('[data-testid="scroll-container"]');
  return c && { top: c.scrollTop, room: c.scrollHeight - c.clientHeight, heading: document.querySelector("article h1")?.textContent };`;

const WHERE = `
  const c = document.querySelector('[data-testid="scroll-container"]');
  return c && { top: c.scrollTop, room: c.scrollHeight - c.clientHeight, heading: document.querySelector("article h1")?.textContent,
                active: document.querySelector('[role="tab"][aria-selected="true"]')?.title };`;

async function show(path, heading) {
  const first = await app.execute(CLICK_TAB, path);
  await app.waitFor(`const h = document.querySelector("article h1"); return h && h.textContent === ${JSON.stringify(heading)};`);
  return first;
}

async function waitAt(top, heading) {
  const end = Date.now() + 20000;
  let last;
  for (;;) {
    last = await app.execute(WHERE);
    if (last && last.heading === heading && Math.abs(last.top - top) <= 1) return last;
    if (Date.now() > end) throw new Error(`never at ${top} in ${heading}: ${JSON.stringify(last)}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

/** Stays at `top` for a while: nothing pending moves it. */
async function staysAt(top, heading) {
  for (let i = 0; i < 10; i++) {
    const at = await app.execute(WHERE);
    assert.equal(at.heading, heading);
    assert.ok(Math.abs(at.top - top) <= 1, `${heading} moved to ${at.top}, not ${top}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

before(async () => {
  files = markdownFiles({
    "long.md": richLongDocument("Long", BLOCKS),
    "beta.md": longDocument("Beta", 60),
    "gamma.md": longDocument("Gamma", 60),
  });
  app = await startApp({ args: ["long.md", "beta.md", "gamma.md"].map(files.path) });
  await app.waitFor(`return document.querySelectorAll('[role="tab"]').length === 3 && !!document.querySelector("article h1")`, {
    timeout: 30000,
  });
});

after(async () => {
  await app?.stop();
});

describe("scroll memory per tab", () => {
  let target;

  it("a tab never scrolled opens at its top, not at the offset another tab left", async () => {
    await show(files.path("long.md"), "Long");
    // The whole long document, then deep into it.
    await app.waitFor(`const c = document.querySelector('[data-testid="scroll-container"]'); return c.scrollHeight > 100000;`, { timeout: 30000 });
    await app.waitFor(`return performance.getEntriesByName("vorn:document-rendered").length > 0`, { timeout: 30000 });
    target = await app.execute(`
      const c = document.querySelector('[data-testid="scroll-container"]');
      c.scrollTo({ top: Math.round((c.scrollHeight - c.clientHeight) * 0.7), behavior: "instant" });
      return c.scrollTop;`);
    assert.ok(target > 50000, String(target));
    await new Promise((r) => setTimeout(r, 200));

    await show(files.path("beta.md"), "Beta");
    await staysAt(0, "Beta");
  });

  it("coming back, the long tab stands at its offset at once and draws what is there first", async () => {
    const first = await show(files.path("long.md"), "Long");
    // Every run has its place from the start, at the heights it had when last shown.
    assert.ok(first.room >= target, `not tall enough at the click: ${JSON.stringify(first)}`);
    await waitAt(target, "Long");
    // The content on screen is drawn, not a run's placeholder.
    await app.waitFor(`
      const c = document.querySelector('[data-testid="scroll-container"]').getBoundingClientRect();
      return ![...document.querySelectorAll("article > .markdown-run")].some((run) => {
        const r = run.getBoundingClientRect();
        return r.bottom > c.top && r.top < c.bottom && run.querySelector(":scope > .markdown-run-space");
      });`);
    await staysAt(target, "Long");
    screenshot(app, "scroll-memory-long-restored");
  });

  it("quick switches keep every tab's memory: no pending restore writes into another tab", async () => {
    await show(files.path("beta.md"), "Beta");
    await app.execute(`document.querySelector('[data-testid="scroll-container"]').scrollTo({ top: 300, behavior: "instant" }); return true;`);
    await new Promise((r) => setTimeout(r, 200));

    // Long starts its restore and is left at once, twice, for tabs with their own offsets.
    await app.execute(CLICK_TAB, files.path("long.md"));
    await show(files.path("gamma.md"), "Gamma");
    await staysAt(0, "Gamma");
    await app.execute(CLICK_TAB, files.path("long.md"));
    await show(files.path("beta.md"), "Beta");
    await staysAt(300, "Beta");

    await show(files.path("long.md"), "Long");
    await waitAt(target, "Long");
    await show(files.path("gamma.md"), "Gamma");
    await staysAt(0, "Gamma");
    await show(files.path("long.md"), "Long");
    await waitAt(target, "Long");
  });

  it("a scroll while the long tab is still growing wins over the restore", async () => {
    await show(files.path("beta.md"), "Beta");
    await app.execute(CLICK_TAB, files.path("long.md"));
    const mine = await app.execute(`
      const c = document.querySelector('[data-testid="scroll-container"]');
      c.scrollTo({ top: 500, behavior: "instant" });
      return c.scrollTop;`);
    assert.equal(mine, 500);
    await app.waitFor(`return document.querySelector('[data-testid="scroll-container"]').scrollHeight > 100000`, { timeout: 30000 });
    await staysAt(500, "Long");
    await show(files.path("beta.md"), "Beta");
    await show(files.path("long.md"), "Long");
    await waitAt(500, "Long");
  });
});
