// Live reload: a file saved by another program shows its new content in place, whether it is
// written in place or replaced by renaming a new file over it; the tab and its offset stay.
import { test } from "node:test";
import assert from "node:assert/strict";
import { renameSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { startApp } from "./lib/harness.mjs";
import { longDocument, markdownFiles, waitForState } from "./page-lib.mjs";

test("saving from outside reloads in place and keeps the tab and its scroll offset", async () => {
  const files = markdownFiles({ "long.md": longDocument("First"), "other.md": "# Other\n" });
  const path = files.path("long.md");
  const app = await startApp({ args: [files.path("other.md"), path] });
  try {
    await waitForState(app, (s) => s.tabs.length === 2 && s.heading === "First");
    await app.execute("document.querySelector('[data-testid=\"scroll-container\"]').scrollTop = 1500; return true;");
    const before = await waitForState(app, (s) => s.scrollTop === 1500);

    writeFileSync(path, longDocument("Second"));
    let s = await waitForState(app, (s) => s.heading === "Second", { timeout: 5000 });
    assert.deepEqual(s.tabs, before.tabs);
    assert.equal(s.active, path);
    assert.equal(s.scrollTop, 1500);

    const fresh = join(files.dir, ".long.md.new");
    writeFileSync(fresh, longDocument("Third"));
    renameSync(fresh, path);
    s = await waitForState(app, (s) => s.heading === "Third", { timeout: 5000 });
    assert.deepEqual(s.tabs, before.tabs);
    assert.equal(s.scrollTop, 1500);

    // And once more in place after the rename: the watch followed the new file.
    writeFileSync(path, longDocument("Fourth"));
    s = await waitForState(app, (s) => s.heading === "Fourth", { timeout: 5000 });
    assert.equal(s.scrollTop, 1500);
  } finally {
    await app.stop();
  }
});
