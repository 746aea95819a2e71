// Links between Markdown files in the real app: a click opens the linked file in a tab (resolved
// against the folder of the document holding the link), then shows the fragment's heading; a link
// to a missing file shows the usual file error in its tab.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { startApp, tempDir } from "./lib/harness.mjs";
import { screenshot, waitForState } from "./page-lib.mjs";

let app;
let dir;

const filler = (n) => Array.from({ length: n }, (_, i) => `Filler paragraph ${i} of the other file, long enough to scroll.`).join("\n\n");

before(async () => {
  dir = tempDir("vorn-links-");
  mkdirSync(join(dir, "docs"));
  writeFileSync(
    join(dir, "readme.md"),
    `# Readme

Read [the next page](docs/b.md), jump to [a far section](other.md#far-section),
or follow [a missing page](gone.md), or [a web page](https://example.org).

<p>Also <a href="./docs/b.md">a raw link</a>.</p>
`,
  );
  writeFileSync(join(dir, "docs", "b.md"), "# Bee\n\nBack to [the readme](../readme.md).\n");
  writeFileSync(join(dir, "other.md"), `# Other\n\n${filler(120)}\n\n## Far section\n\nHere.\n\n${filler(40)}\n`);
  app = await startApp({ args: [join(dir, "readme.md")] });
  await waitForState(app, (s) => s.heading === "Readme");
});

after(async () => {
  await app?.stop();
});

const clickLink = (text) =>
  app.execute(`
    const a = [...document.querySelectorAll("article a")].find((a) => a.textContent === arguments[0]);
    a.click();
    return true;`, text);

describe("links to other Markdown files", () => {
  it("open the linked file in a tab, resolved against the document's folder", async () => {
    await clickLink("the next page");
    let s = await waitForState(app, (s) => s.heading === "Bee");
    assert.deepEqual(s.tabs, [join(dir, "readme.md"), join(dir, "docs", "b.md")]);
    assert.equal(s.active, join(dir, "docs", "b.md"));
    screenshot(app, "links-next-page");

    // From the linked file back up, and a raw HTML link to an open file only activates its tab.
    await clickLink("the readme");
    s = await waitForState(app, (s) => s.heading === "Readme");
    assert.equal(s.tabs.length, 2);
    await clickLink("a raw link");
    s = await waitForState(app, (s) => s.heading === "Bee");
    assert.equal(s.tabs.length, 2);
    assert.deepEqual(app.otherWindows(), [], "no window was opened for a link");
    await clickLink("the readme");
    await waitForState(app, (s) => s.heading === "Readme");
  });

  it("then show the fragment's heading", async () => {
    await clickLink("a far section");
    await waitForState(app, (s) => s.heading === "Other");
    const offset = await app.waitFor(`
      const h = document.getElementById("far-section");
      const c = document.querySelector('[data-testid="scroll-container"]');
      if (!h || c.scrollTop === 0) return false;
      return Math.round(h.getBoundingClientRect().top - c.getBoundingClientRect().top);`);
    assert.ok(Math.abs(offset - 20) <= 1, String(offset));
    screenshot(app, "links-fragment");
  });

  it("a missing file shows the usual file error in its tab", async () => {
    await app.execute(`[...document.querySelectorAll('[role="tab"]')].find((t) => t.title.endsWith("readme.md")).click(); return true;`);
    await waitForState(app, (s) => s.heading === "Readme");
    await clickLink("a missing page");
    const s = await waitForState(app, (s) => s.active === join(dir, "gone.md") && s.main.includes("Error:"));
    assert.match(s.main, /^Error: Failed to read file: .*No such file or directory/);
    assert.equal(s.tabs.length, 4);
    screenshot(app, "links-missing-file");
  });
});
