// Installing Vorn as a desktop application: `cmake --install` into a temporary prefix puts the
// executable, a valid desktop entry and the icon theme's icons in place, and the installed
// program opens files, also when the desktop launches it through its entry ("Open with").
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { openSync, readSync, closeSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { appProcesses, processGone, startApp, tempDir } from "./lib/harness.mjs";
import { screenshot, waitForState } from "./page-lib.mjs";

const build = process.env.VORN_BUILD;
const ID = "com.vorn.reader";

function pngSize(file) {
  const fd = openSync(file, "r");
  const head = Buffer.alloc(24);
  readSync(fd, head, 0, 24, 0);
  closeSync(fd);
  assert.equal(head.toString("latin1", 1, 4), "PNG", `${file} is a PNG`);
  return [head.readUInt32BE(16), head.readUInt32BE(20)];
}

test("cmake --install puts the executable, the desktop entry and the icons where desktops look", async () => {
  const prefix = join(tempDir("vorn-install-"), "prefix with space");
  execFileSync("cmake", ["--install", build, "--prefix", prefix], { stdio: "ignore" });

  const exe = join(prefix, "bin", "vorn");
  assert.ok(statSync(exe).mode & 0o111, "the executable is installed and executable");

  const entry = join(prefix, "share", "applications", `${ID}.desktop`);
  const validated = spawnSync("desktop-file-validate", [entry], { encoding: "utf8" });
  assert.equal(validated.status, 0, validated.stdout + validated.stderr);
  assert.equal((validated.stdout + validated.stderr).trim(), "", "no hints or warnings");
  const keys = Object.fromEntries(
    readFileSync(entry, "utf8")
      .split("\n")
      .filter((line) => line.includes("="))
      .map((line) => [line.slice(0, line.indexOf("=")), line.slice(line.indexOf("=") + 1)]),
  );
  assert.equal(keys.Type, "Application");
  assert.equal(keys.Name, "Vorn");
  assert.equal(keys.MimeType, "text/markdown;text/x-markdown;");
  // The prefix holds a blank: the path is quoted so that the entry still names one program.
  assert.equal(keys.Exec, `"${exe}" %F`);
  assert.equal(keys.Icon, ID);

  const hicolor = join(prefix, "share", "icons", "hicolor");
  for (const size of [16, 22, 24, 32, 48, 64, 128, 256, 512]) {
    assert.deepEqual(pngSize(join(hicolor, `${size}x${size}`, "apps", `${ID}.png`)), [size, size], `${size}x${size}`);
  }
  assert.deepEqual(pngSize(join(hicolor, "128x128@2", "apps", `${ID}.png`)), [256, 256]);
  assert.match(readFileSync(join(hicolor, "scalable", "apps", `${ID}.svg`), "utf8"), /^<svg /);
  // The bundle icons, rendered by the build under their packaging names.
  for (const [name, size] of [["32x32.png", 32], ["128x128.png", 128], ["128x128@2x.png", 256]]) {
    assert.deepEqual(pngSize(join(build, "icons", name)), [size, size], name);
  }

  // The installed program shows a file; the desktop's launch through the entry hands further
  // files to it (the entry's %F gives them all at once, in order).
  const docs = tempDir("vorn-installed-docs-");
  writeFileSync(join(docs, "first.md"), "# Installed and running\n");
  writeFileSync(join(docs, "second.md"), "# Second by entry\n");
  writeFileSync(join(docs, "third.md"), "# Third by entry\n");
  const app = await startApp({ binary: exe, args: [join(docs, "first.md")] });
  try {
    await waitForState(app, (s) => s.heading === "Installed and running");
    screenshot(app, "shell-installed");
    execFileSync("gio", ["launch", entry, join(docs, "second.md"), join(docs, "third.md")], {
      env: { ...app.env, VORN_AUTOMATION: "" },
      stdio: "ignore",
    });
    const s = await waitForState(app, (s) => s.tabs.length === 3 && s.heading === "Third by entry", { timeout: 20000 });
    assert.deepEqual(s.tabs, ["first.md", "second.md", "third.md"].map((f) => join(docs, f)));
    for (const pid of appProcesses(exe).filter((pid) => pid !== app.pid)) assert.ok(await processGone(pid), "the launched start ends");
    assert.deepEqual(appProcesses(exe), [app.pid]);
    screenshot(app, "shell-installed-open-with");
  } finally {
    await app.stop();
  }
});
