// Page-side helpers shared by the page*.test.mjs end-to-end tests.
import { execFileSync } from "node:child_process";
import { copyFileSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { repoRoot, tempDir } from "./lib/harness.mjs";

/** A folder of Markdown files: { name: text }. Answers { dir, path(name) }. */
export function markdownFiles(files) {
  const dir = tempDir("vorn-page-");
  for (const [name, text] of Object.entries(files)) writeFileSync(join(dir, name), text);
  return { dir, path: (name) => join(dir, name) };
}

export function copySample(dir, name = "welcome.md") {
  const to = join(dir, name);
  copyFileSync(join(repoRoot, "samples", "welcome.md"), to);
  return to;
}

/** A long document whose first heading carries `title`. */
export function longDocument(title, paragraphs = 80) {
  const body = Array.from({ length: paragraphs }, (_, i) => `Paragraph ${i + 1}. ` + "Lorem ipsum dolor sit amet. ".repeat(8));
  return `# ${title}\n\n${body.join("\n\n")}\n`;
}

/** What the page shows, read in one round trip. */
export async function pageState(app) {
  return app.execute(`
    const tabs = [...document.querySelectorAll('[role="tab"]')];
    const scroller = document.querySelector('[data-testid="scroll-container"]');
    const article = document.querySelector('article.markdown-content');
    const content = article ? article.parentElement : null;
    return {
      tabs: tabs.map((t) => t.title),
      names: tabs.map((t) => t.textContent),
      active: (tabs.find((t) => t.getAttribute('aria-selected') === 'true') || {}).title || null,
      html: document.documentElement.className,
      body: document.body.className,
      main: (document.querySelector('main') || {}).textContent || '',
      strip: (document.querySelector('[data-testid="tab-bar"]') || {}).textContent || '',
      heading: article && article.querySelector('h1') ? article.querySelector('h1').textContent : null,
      scrollTop: scroller ? scroller.scrollTop : null,
      fontSize: content ? content.style.fontSize : null,
      storage: {
        settings: localStorage.getItem('vorn-settings'),
        documents: localStorage.getItem('vorn-documents'),
        theme: localStorage.getItem('vorn-theme'),
        splash: localStorage.getItem('vorn-splash-shown'),
      },
    };`);
}

/** Waits until the page's state satisfies `check`, answering that state. */
export async function waitForState(app, check, { timeout = 10000 } = {}) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    last = await pageState(app);
    if (check(last)) return last;
    if (Date.now() > end) throw new Error("page never reached the state; last: " + JSON.stringify(last, null, 1));
    await new Promise((r) => setTimeout(r, 100));
  }
}

/**
 * Types xdotool key names into the main window. Focus is enough: under a bare Xvfb there is no
 * window manager to activate windows.
 */
export async function pressKeys(app, ...keys) {
  const id = app.windowId();
  app.xdotool("windowfocus", "--sync", id);
  for (const k of keys) app.xdotool("key", "--clearmodifiers", k);
}

/**
 * Saves a PNG of the main window under <build>/e2e-artifacts/, taken from the X server: it
 * works while a drag is in progress and whatever the web view's compositing mode, where a
 * WebDriver screenshot can wait forever.
 */
export function screenshot(app, name) {
  const dir = join(process.env.VORN_BUILD || join(repoRoot, "build"), "e2e-artifacts");
  mkdirSync(dir, { recursive: true });
  const file = join(dir, `${name}.png`);
  execFileSync("import", ["-window", app.windowId(), file], { env: { ...process.env, DISPLAY: app.display } });
  return file;
}

/** Closes the first-run splash (its only way out is "Get Started"); answers whether it was shown. */
export async function closeSplash(app, { timeout = 10000 } = {}) {
  await app.waitFor(`return localStorage.getItem('vorn-splash-shown') === 'true'`, { timeout });
  return app.execute(`
    const button = [...document.querySelectorAll('button')].find((b) => b.textContent === 'Get Started');
    if (button) button.click();
    return !!button;`);
}

/**
 * Moves the pointer over the centre of the element matching `selector` (xdotool, so CSS hover
 * applies). The web view fills the window below the menu bar.
 */
export async function hover(app, selector) {
  const at = await app.execute(
    `const r = document.querySelector(arguments[0]).getBoundingClientRect();
     return { x: r.left + r.width / 2, y: r.top + r.height / 2, inner: window.innerHeight };`,
    selector,
  );
  const id = app.windowId();
  const { height } = app.geometry();
  app.xdotool("mousemove", "--window", id, Math.round(at.x), Math.round(at.y + (height - at.inner)));
}
