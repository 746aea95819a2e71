// The platform services as the page meets them: the open and save dialogs (shown by the main
// thread while the command waits), the opener's link interception and the default URL handler.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, writeFileSync, existsSync } from "node:fs";
import { join } from "node:path";
import { newDirs, recordingLinkHandler, startApp, tempDir } from "./lib/harness.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
let app;
let docs;
let opened;

before(async () => {
  docs = tempDir("vorn-services-");
  writeFileSync(join(docs, "pick.md"), "# Picked\n");
  // A default handler for web and mail links that only writes down what it was given.
  const dirs = newDirs();
  opened = recordingLinkHandler(dirs, docs);
  app = await startApp({ dirs });
  await app.waitFor("return document.readyState === 'complete' && !!window.__VORN__");
});

after(async () => {
  if (app) await app.stop();
});

async function openedUrls(count) {
  for (let i = 0; i < 50; i++) {
    const lines = existsSync(opened) ? readFileSync(opened, "utf8").split("\n").filter(Boolean) : [];
    if (lines.length >= count) return lines;
    await sleep(100);
  }
  return existsSync(opened) ? readFileSync(opened, "utf8").split("\n").filter(Boolean) : [];
}

async function waitForDialog() {
  for (let i = 0; i < 50; i++) {
    const ids = app.otherWindows();
    if (ids.length) return ids[ids.length - 1];
    await sleep(100);
  }
  throw new Error("no dialog appeared");
}

test("open_file shows the open dialog and answers the chosen path, or null when cancelled", async () => {
  await app.execute("window.__pick = window.__VORN__.invoke('open_file', {}); return true;");
  let dialog = await waitForDialog();
  app.xdotool("windowfocus", "--sync", dialog);
  app.xdotool("key", "Escape");
  assert.equal(await app.execute("return window.__pick"), null);

  await app.execute("window.__pick = window.__VORN__.invoke('open_file', {}); return true;");
  dialog = await waitForDialog();
  app.xdotool("windowfocus", "--sync", dialog);
  app.xdotool("key", "ctrl+l");
  await sleep(200);
  app.xdotool("type", "--delay", "5", join(docs, "pick.md"));
  await sleep(300);
  // The first Return may only accept the location's completion.
  for (let i = 0; i < 3 && app.otherWindows().length; i++) {
    app.xdotool("windowfocus", "--sync", dialog);
    app.xdotool("key", "Return");
    await sleep(500);
  }
  assert.equal(await app.execute("return window.__pick"), join(docs, "pick.md"));
});

test("export_html asks for a path with the suggested name and writes the content there", async () => {
  await app.execute(
    "window.__saved = window.__VORN__.invoke('export_html', { content: '<p>exported</p>', defaultName: 'report.html' }); return true;",
  );
  const dialog = await waitForDialog();
  app.xdotool("windowfocus", "--sync", dialog);
  await sleep(300);
  // The name field holds the suggested name; replace it with a full path.
  app.xdotool("key", "ctrl+a");
  app.xdotool("type", "--delay", "5", join(docs, "report.html"));
  await sleep(200);
  app.xdotool("key", "Return");
  assert.equal(await app.execute("return window.__saved"), join(docs, "report.html"));
  assert.equal(readFileSync(join(docs, "report.html"), "utf8"), "<p>exported</p>");
});

test("external links open with the default handler; others stay in the page", async () => {
  await app.execute(`
    const add = (id, href, target) => {
      const a = document.createElement("a");
      a.id = id; a.href = href; if (target) a.target = target; a.textContent = id;
      document.body.appendChild(a);
      return a;
    };
    add("blank", "https://example.org/blank", "_blank");
    add("plain", "https://example.org/plain");
    add("mail", "mailto:someone@example.org", "_blank");
    add("script", "javascript:void(0)", "_blank");
    add("handled", "https://example.org/handled", "_blank").addEventListener("click", (e) => e.preventDefault());
    const inner = document.createElement("span");
    inner.id = "inner";
    add("wrapped", "https://example.org/wrapped", "_blank").appendChild(inner);
    return true;`);
  const click = (id, init = {}) =>
    app.execute(
      `const init = Object.assign({ bubbles: true, cancelable: true, button: 0 }, arguments[1]);
       const event = new MouseEvent("click", init);
       const target = document.getElementById(arguments[0]);
       // Registered after the opener's own listener on the window, so it runs last: a link the
       // opener left alone must not navigate this window away from the page.
       window.addEventListener("click", (e) => e.preventDefault(), { once: true });
       target.dispatchEvent(event);
       return event.defaultPrevented;`,
      id,
      init,
    );
  await click("blank");
  await click("inner");                       // the click lands on an element inside the link
  await click("plain", { ctrlKey: true });    // Ctrl-click opens outside too
  await click("mail");
  await click("plain");                        // a plain click on a same-window link stays
  await click("script");                       // not a web, mail or phone address
  await click("handled");                      // the page handled it first
  await click("blank", { altKey: true });      // modifiers the opener leaves alone
  await click("blank", { button: 1 });         // not the primary button
  const urls = await openedUrls(4);
  await sleep(500);
  assert.deepEqual(
    (await openedUrls(4)).sort(),
    ["https://example.org/blank", "https://example.org/wrapped", "https://example.org/plain", "mailto:someone@example.org"].sort(),
  );
  assert.equal(urls.length, 4);
});

test("open_url hands the URL to the default handler; reveal_file of a missing path fails", async () => {
  const before = (await openedUrls(0)).length;
  const answer = await app.invoke("open_url", { url: "https://example.org/from-command?q=1" });
  assert.deepEqual(answer, { ok: true, value: null });
  const urls = await openedUrls(before + 1);
  assert.equal(urls[urls.length - 1], "https://example.org/from-command?q=1");
  const reveal = await app.invoke("reveal_file", { path: join(docs, "missing.md") });
  assert.equal(reveal.ok, false);
  assert.match(reveal.error, /^Failed to reveal file: No such file or directory \(os error 2\)$/);
});
