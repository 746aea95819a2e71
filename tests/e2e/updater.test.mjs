// The update notifier against a local HTTPS server: a certificate made for this run (trusted by
// the app only through its automation-only extra anchor), a key pair made for this run with the
// real minisign tool, and a copy of the app in a folder of its own, so the real build is never
// replaced. The package offered is a small shell script that writes down how it was started.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:https";
import { execFileSync } from "node:child_process";
import { copyFileSync, existsSync, readFileSync, statSync, writeFileSync, chmodSync, mkdirSync } from "node:fs";
import { machine } from "node:os";
import { join, resolve } from "node:path";
import { appProcesses, processGone, repoRoot, startApp, tempDir } from "./lib/harness.mjs";
import { spawn } from "node:child_process";

const build = resolve(process.env.VORN_BUILD || join(repoRoot, "build"));
let dir;
let server;
let port;
const routes = new Map(); // path -> { status, body, type }
let requests = [];

function key(name) {
  const pub = join(dir, `${name}.pub`);
  const sec = join(dir, `${name}.key`);
  execFileSync("minisign", ["-G", "-W", "-f", "-p", pub, "-s", sec], { stdio: "ignore" });
  return { pub, sec, base64: readFileSync(pub).toString("base64") };
}

function signature(signer, file) {
  execFileSync("minisign", ["-S", "-s", signer.sec, "-m", file, "-x", `${file}.minisig`, "-t", "vorn e2e"], {
    stdio: "ignore",
  });
  return readFileSync(`${file}.minisig`, "utf8");
}

const marker = () => join(dir, "restarted.txt");
const PACKAGE = `#!/bin/sh\nprintf '%s\\n' "$@" > '${"MARKER"}'\n# ${"x".repeat(300000)}\n`;
let releaseKey;
let packageBytes;

function offer(version, { notes, served, signer = releaseKey, bytes = packageBytes } = {}) {
  const file = join(dir, `package-${version}`);
  writeFileSync(file, bytes);
  const description = {
    version,
    pub_date: "2026-12-01T09:00:00Z",
    platforms: {
      [`linux-${machine()}`]: { url: `https://127.0.0.1:${port}/package`, signature: signature(signer, file) },
    },
  };
  if (notes !== undefined) description.notes = notes;
  routes.set("/update/linux/" + machine() + "/1.0.5", { status: 200, body: JSON.stringify(description), type: "application/json" });
  routes.set("/package", { status: 200, body: served ?? bytes, type: "application/octet-stream" });
}

// A copy of the app in a folder of its own: the file an install replaces.
function appCopy() {
  const folder = join(tempDir("vorn-installed-"), "bin");
  mkdirSync(folder);
  const copy = join(folder, "vorn");
  copyFileSync(join(build, "vorn"), copy);
  chmodSync(copy, 0o755);
  return copy;
}

function start(copy, args = []) {
  return startApp({
    binary: copy,
    args,
    env: {
      VORN_UPDATER_ENDPOINT: `https://127.0.0.1:${port}/update/{{target}}/{{arch}}/{{current_version}}`,
      VORN_UPDATER_PUBKEY: releaseKey.base64,
      VORN_UPDATER_CA_FILE: join(dir, "cert.pem"),
    },
  });
}

before(async () => {
  dir = tempDir("vorn-e2e-updater-");
  execFileSync(
    "openssl",
    ["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
     "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
     "-keyout", join(dir, "key.pem"), "-out", join(dir, "cert.pem")],
    { stdio: "ignore" },
  );
  releaseKey = key("release");
  packageBytes = Buffer.from(PACKAGE.replace("MARKER", marker()));
  server = createServer({ key: readFileSync(join(dir, "key.pem")), cert: readFileSync(join(dir, "cert.pem")) }, (req, res) => {
    requests.push(req.url);
    const route = routes.get(req.url);
    if (!route) {
      res.writeHead(404).end();
      return;
    }
    const body = Buffer.from(route.body);
    res.writeHead(route.status, { "Content-Type": route.type, "Content-Length": route.status === 204 ? 0 : body.length });
    if (route.delay) setTimeout(() => res.end(body), route.delay);
    else res.end(route.status === 204 ? undefined : body);
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  port = server.address().port;
});

after(() => server && server.close());

const bannerText = "return document.querySelector('[data-testid=update-banner]')?.textContent ?? null";

test("an offered update shows the banner and its notes", async () => {
  offer("1.0.6", { notes: "Faster start-up.\n\n- Find keeps its place\n- Fewer redraws" });
  const app = await start(appCopy());
  try {
    // The first check runs 5 s after start.
    const text = await app.waitFor(bannerText, { timeout: 30000 });
    assert.match(text, /Vorn 1\.0\.6 is available!/);
    assert.match(text, /What's new/);
    assert.match(text, /Update Now/);
    assert.ok(requests.includes(`/update/linux/${machine()}/1.0.5`));
    const stored = await app.execute("return localStorage.getItem('vorn-update-last-check')");
    assert.match(stored, /^\d+$/);
    await app.screenshot("updater-banner");

    await app.execute("[...document.querySelectorAll('button')].find((b) => b.textContent === \"What's new\").click(); return true;");
    const notes = await app.waitFor("return document.querySelector('[role=dialog]')?.innerText ?? null");
    assert.match(notes, /What's New in 1\.0\.6/);
    assert.match(notes, /- Find keeps its place/);
    await app.screenshot("updater-whats-new");

    // The same under a dark theme (Ctrl+T cycles through the themes: the ninth is Dracula).
    await app.execute("document.querySelector('[data-testid=whats-new-backdrop]').click(); return true;");
    for (let i = 0; i < 8; i++) await app.key("ctrl+t");
    await app.waitFor("return document.documentElement.classList.contains('theme-dracula')");
    await app.screenshot("updater-banner-dracula");

    // "Remind me later" sets this version aside.
    await app.execute("document.querySelector('[aria-label=\"Remind me later\"]').click(); return true;");
    await app.waitFor("return !document.querySelector('[data-testid=update-banner]')");
    assert.equal(await app.execute("return localStorage.getItem('vorn-update-dismissed-version')"), "1.0.6");
  } finally {
    await app.stop();
  }
});

test("the page-side interface: progress in order, refused packages, no update", async () => {
  const copy = appCopy();
  const before = readFileSync(copy);
  const app = await start(copy);
  try {
    await app.waitFor("return !!window.__VORN__?.updater");
    const run = () =>
      app.execute(`
        return window.__VORN__.updater.check().then(async (update) => {
          if (!update) return { update: null };
          const events = [];
          try {
            await update.downloadAndInstall((e) => events.push(e));
            return { version: update.version, body: update.body, events, ok: true };
          } catch (error) {
            return { version: update.version, body: update.body, events, error: String(error) };
          }
        }, (error) => ({ checkError: String(error) }));`);

    // A tampered package downloads in full, then is refused; the program stays as it was.
    const tampered = Buffer.from(packageBytes);
    tampered[tampered.length - 2] ^= 1;
    offer("1.0.6", { served: tampered });
    let result = await run();
    assert.equal(result.version, "1.0.6");
    assert.equal(result.body, null);
    assert.equal(result.error, "The update was refused: the package's signature does not verify.");
    const kinds = result.events.map((e) => e.event);
    assert.equal(kinds[0], "Started");
    assert.equal(kinds.at(-1), "Finished");
    assert.ok(kinds.slice(1, -1).length >= 1 && kinds.slice(1, -1).every((k) => k === "Progress"), kinds.join());
    assert.equal(result.events[0].data.contentLength, packageBytes.length);
    assert.equal(result.events.slice(1, -1).reduce((n, e) => n + e.data.chunkLength, 0), packageBytes.length);
    assert.deepEqual(readFileSync(copy), before);

    // Signed with another key: refused.
    offer("1.0.6", { signer: key("other") });
    result = await run();
    assert.match(result.error, /^The update was refused: the package was signed with another key/);
    assert.deepEqual(readFileSync(copy), before);

    // No update offered, or not a newer one.
    routes.set(`/update/linux/${machine()}/1.0.5`, { status: 204, body: "", type: "text/plain" });
    assert.deepEqual(await run(), { update: null });
    offer("1.0.5");
    assert.deepEqual(await run(), { update: null });

    // The server is gone.
    routes.set(`/update/linux/${machine()}/1.0.5`, { status: 503, body: "", type: "text/plain" });
    result = await run();
    assert.equal(result.checkError, "The update server answered 503 Service Unavailable.");
  } finally {
    await app.stop();
  }
});

test("Update Now replaces the program and starts it again with the same arguments", async () => {
  offer("1.0.7", { notes: "Signed and sealed." });
  const copy = appCopy();
  const doc = join(dir, "notes.md");
  writeFileSync(doc, "# Notes\n");
  const app = await start(copy, [doc]);
  try {
    await app.waitFor(bannerText, { timeout: 30000 });
    // The package comes slowly, so the banner can be seen while it downloads.
    routes.get("/package").delay = 6000;
    await app.execute("[...document.querySelectorAll('button')].find((b) => b.textContent.includes('Update Now')).click(); return true;");
    const updating = await app.waitFor(
      "const b = [...document.querySelectorAll('button')].find((b) => b.textContent.includes('Updating...')); return b ? b.disabled : null;",
    );
    assert.equal(updating, true);
    // A busy machine may take the picture after the restart has begun; the picture is a record only.
    await app.screenshot("updater-updating").catch((e) => console.log("no picture while updating:", e.message));
    // The restart replaces the app's process with the installed program.
    for (let i = 0; i < 300 && !existsSync(marker()); i++) await new Promise((r) => setTimeout(r, 100));
    assert.ok(existsSync(marker()), "the installed program did not run");
    assert.deepEqual(readFileSync(copy), packageBytes);
    assert.equal(statSync(copy).mode & 0o7777, 0o755);
    assert.ok(readFileSync(marker(), "utf8").split("\n").includes(doc));
  } finally {
    await app.stop();
  }
});

test("the restarted app is the one running instance: a later start hands its file to it", async () => {
  // The package is the real app this time: the restart brings Vorn itself back.
  const real = readFileSync(join(build, "vorn"));
  offer("1.0.8", { bytes: real });
  const copy = appCopy();
  const first = join(dir, "first.md");
  const later = join(dir, "later.md");
  writeFileSync(first, "# First\n");
  writeFileSync(later, "# Later\n");
  const app = await start(copy, [first]);
  let restarted = [];
  try {
    await app.waitFor(bannerText, { timeout: 30000 });
    const old = app.pid;
    await app.execute("[...document.querySelectorAll('button')].find((b) => b.textContent.includes('Update Now')).click(); return true;");
    assert.ok(await processGone(old, 30000), "the old process did not end");
    for (let i = 0; i < 200 && restarted.length === 0; i++) {
      restarted = appProcesses(copy).filter((pid) => pid !== old);
      if (!restarted.length) await new Promise((r) => setTimeout(r, 100));
    }
    assert.equal(restarted.length, 1, "the installed app did not start again");
    assert.deepEqual(readFileSync(copy), real);
    const cmdline = readFileSync(`/proc/${restarted[0]}/cmdline`, "utf8").split("\0");
    assert.ok(cmdline.includes(first), cmdline.join(" "));
    // Give the restarted app time to claim the name, then start the copy as a desktop would:
    // it must hand its file over and end, leaving one process.
    await new Promise((r) => setTimeout(r, 3000));
    const handed = await new Promise((resolveRun, reject) => {
      const child = spawn(copy, [later], { env: { ...app.env, VORN_AUTOMATION: "", WEBKIT_INSPECTOR_SERVER: "" }, stdio: "ignore" });
      const timer = setTimeout(() => {
        child.kill("SIGKILL");
        reject(new Error("the later start did not hand over"));
      }, 20000);
      child.on("exit", (code) => {
        clearTimeout(timer);
        resolveRun(code);
      });
    });
    assert.equal(handed, 0);
    assert.deepEqual(appProcesses(copy), restarted);
  } finally {
    await app.stop();
    for (const pid of restarted) {
      try {
        process.kill(pid);
      } catch {}
    }
  }
});
