// Printing a long document from File › Print in a dark theme: the app prints to a PDF file
// (automation only, no dialog), which pdftoppm turns into pictures. The whole document is on
// paper, black on white, without the window's furniture, with its formulas and diagram drawn.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, readdirSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { repoRoot, startApp, tempDir } from "./lib/harness.mjs";
import { pressKeys, screenshot } from "./page-lib.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const artifacts = join(process.env.VORN_BUILD || join(repoRoot, "build"), "e2e-artifacts");

const SECTIONS = 60;
const LAST = "The closing paragraph of the printed guide.";

// More than 512 top-level blocks, so the renderer draws it in run boxes that it skips off screen.
function longGuide() {
  const parts = ["# Printed guide", "Opening words of the guide."];
  for (let s = 1; s <= SECTIONS; s++) {
    parts.push(`## Section ${s}`);
    for (let p = 1; p <= 8; p++) parts.push(`Paragraph ${s}.${p} of the guide. ` + "Words to fill the line. ".repeat(6));
  }
  parts.push(
    "## Closing matter",
    "| Item | Centred | Amount |\n|:-----|:-------:|-------:|\n| apples | mid | 7 |\n| pears | core | 12 |",
    "```js\nconst longLine = \"" + "x".repeat(30) + " wraps onto the next line " + "y".repeat(160) + " TAILEND\";\n```",
    "$$\n\\frac{a}{b} + \\sqrt{c}\n$$",
    "```mermaid\ngraph TD\n  Alpha --> Omega\n```",
    LAST,
  );
  return parts.join("\n\n") + "\n";
}

function pdfText(pdf, page) {
  return execFileSync("pdftotext", ["-layout", "-f", String(page), "-l", String(page), pdf, "-"]).toString();
}

// Mean brightness (0..1) and the share of dark pixels of a PNG, by ImageMagick.
function brightness(png) {
  const mean = Number(execFileSync("convert", [png, "-colorspace", "Gray", "-format", "%[fx:mean]", "info:"]).toString());
  const dark = Number(
    execFileSync("convert", [png, "-colorspace", "Gray", "-threshold", "50%", "-negate", "-format", "%[fx:mean]", "info:"]).toString(),
  );
  return { mean, dark };
}

let app;
let pdf;
let pages;
let info;

before(async () => {
  const dir = tempDir("vorn-print-");
  const file = join(dir, "guide.md");
  writeFileSync(file, longGuide());
  pdf = join(dir, "printed.pdf");
  app = await startApp({ args: [file], env: { VORN_PRINT_TO_FILE: pdf } });
  await app.waitFor(`return !!document.querySelector("article.markdown-content h1")`, { timeout: 20000 });
  // A dark theme, chosen as a user would (stored, then the page comes back with it).
  await app.execute(`localStorage.setItem("vorn-theme", "dracula"); location.reload(); return true;`);
  await app.waitFor(
    `return document.body.classList.contains("theme-dracula") && !!document.querySelector("article.markdown-content h1")`,
    { timeout: 20000 },
  );
  await app.waitFor(`return !!document.querySelector(".document-stats")`);
  // The reader is somewhere in the middle; printing must not move them.
  await app.execute(`document.querySelector('[data-testid="scroll-container"]').scrollTop = 3000; return true;`);
  await app.waitFor(`return document.querySelector('[data-testid="scroll-container"]').scrollTop === 3000`);
  // What the reader sees at the top: blocks drawn above it may change the offset, not the view.
  await app.execute(`
    const c = document.querySelector('[data-testid="scroll-container"]');
    const top = c.getBoundingClientRect().top;
    const blocks = [...document.querySelectorAll("article.markdown-content > *, article.markdown-content > .markdown-run > *")]
      .filter((b) => !b.classList.contains("markdown-run"));
    const el = blocks.find((b) => b.getBoundingClientRect().bottom > top);
    window.__viewAnchor = { el, offset: el.getBoundingClientRect().top - top };
    return true;`);
  screenshot(app, "toolbar-print-before");
  assert.equal(existsSync(pdf), false);
  await pressKeys(app, "ctrl+p");
  // The file is complete once pdfinfo can read it.
  for (let i = 0; ; i++) {
    if (existsSync(pdf) && statSync(pdf).size > 0) {
      try {
        info = execFileSync("pdfinfo", [pdf], { stdio: ["ignore", "pipe", "ignore"] }).toString();
        break;
      } catch {}
    }
    if (i > 600) throw new Error("no PDF was printed");
    await sleep(100);
  }
  pages = Number(/^Pages:\s+(\d+)/m.exec(info)[1]);
  const prefix = join(artifacts, "toolbar-print-page");
  for (const old of readdirSync(artifacts)) if (old.startsWith("toolbar-print-page")) execFileSync("rm", ["-f", join(artifacts, old)]);
  execFileSync("cp", [pdf, join(artifacts, "toolbar-print.pdf")]);
  execFileSync("pdftoppm", ["-png", "-r", "50", pdf, prefix]);
});

after(async () => {
  await app?.stop();
});

const pagePng = (n) => {
  const name = readdirSync(artifacts).find((f) => new RegExp(`^toolbar-print-page-0*${n}\\.png$`).test(f));
  return join(artifacts, name);
};

describe("printing a long document", () => {
  it("prints every page of it, on US letter, named after the document", () => {
    assert.ok(pages >= 10, `only ${pages} pages`);
    assert.match(info, /Page size:\s+612 x 792 pts/);
    assert.match(info, /^Title:\s+guide$/m);
    const first = pdfText(pdf, 1);
    assert.match(first, /Printed guide/);
    assert.match(first, /Opening words of the guide/);
    const last = pdfText(pdf, pages);
    assert.match(last, new RegExp(LAST));
    const all = execFileSync("pdftotext", [pdf, "-"]).toString();
    for (let s = 1; s <= SECTIONS; s++) assert.ok(all.includes(`Paragraph ${s}.8 of the guide`), `section ${s} missing`);
  });

  it("leaves out the tab strip, statistics, toolbar, progress bar and code buttons", () => {
    const all = execFileSync("pdftotext", [pdf, "-"]).toString();
    for (const furniture of ["guide.md", "min read", "k words", "Export", "Copy all code", "Collapse all"])
      assert.ok(!all.includes(furniture), `"${furniture}" is on paper`);
  });

  it("wraps long code lines and draws formulas and diagrams instead of their source", () => {
    const all = execFileSync("pdftotext", [pdf, "-"]).toString();
    assert.match(all, /TAILEND/, "the end of a long code line is cut off");
    assert.ok(!/\\frac|\\sqrt/.test(all), "TeX source on paper");
    assert.ok(!/graph TD/.test(all), "diagram source on paper");
    // Drawn for the dark theme, the diagram is turned light for paper, which makes it a picture:
    // the document's only one, near its end (on the last page or the one before).
    const images = execFileSync("pdfimages", ["-list", "-f", String(pages - 1), "-l", String(pages), pdf]).toString();
    assert.ok(images.trim().split("\n").length > 2, "no diagram on the last two pages:\n" + images);
  });

  it("keeps each table column's alignment on paper", () => {
    // Word boxes of the page that holds the table (pdftotext -bbox: xMin/xMax in points).
    const boxes = execFileSync("pdftotext", ["-bbox", "-f", String(pages - 1), "-l", String(pages), pdf, "-"]).toString();
    const word = (text) => {
      const m = new RegExp(`<word xMin="([\\d.]+)" yMin="[\\d.]+" xMax="([\\d.]+)" yMax="[\\d.]+">${text}</word>`).exec(boxes);
      assert.ok(m, `no word "${text}" on the last pages`);
      return { min: Number(m[1]), max: Number(m[2]), mid: (Number(m[1]) + Number(m[2])) / 2 };
    };
    // Right-aligned: the short cells end where their header ends. Centred: they share its centre.
    assert.ok(Math.abs(word("7").max - word("Amount").max) < 2, JSON.stringify([word("7"), word("Amount")]));
    assert.ok(Math.abs(word("12").max - word("Amount").max) < 2);
    assert.ok(Math.abs(word("mid").mid - word("Centred").mid) < 2, JSON.stringify([word("mid"), word("Centred")]));
    // Left-aligned: they start where the header starts.
    assert.ok(Math.abs(word("apples").min - word("Item").min) < 2);
  });

  it("is black on white in a dark theme", () => {
    for (const n of [1, Math.ceil(pages / 2), pages]) {
      const { mean, dark } = brightness(pagePng(n));
      assert.ok(mean > 0.85, `page ${n} is not white (mean ${mean})`);
      // Some ink (black text), and nowhere near a dark background.
      assert.ok(dark > 0.0003 && dark < 0.15, `page ${n}: dark share ${dark}`);
    }
  });

  it("never ends a page with a heading", () => {
    for (let n = 1; n < pages; n++) {
      const lines = pdfText(pdf, n).split("\n").map((l) => l.trim()).filter(Boolean);
      const lastLine = lines[lines.length - 1] ?? "";
      assert.ok(!/^(Section \d+|Closing matter)$/.test(lastLine), `page ${n} ends with the heading "${lastLine}"`);
    }
  });

  it("leaves the window as it was", async () => {
    const state = await app.execute(`return {
      title: document.title,
      stats: !!document.querySelector(".document-stats"),
      anchor: (() => {
        const a = window.__viewAnchor;
        const top = document.querySelector('[data-testid="scroll-container"]').getBoundingClientRect().top;
        return a.el.isConnected && Math.abs(a.el.getBoundingClientRect().top - top - a.offset) <= 2;
      })(),
    }`);
    assert.deepEqual(state, { title: "VORN - Vellumor", stats: true, anchor: true });
  });
});

describe("the print dialog of a normal run", () => {
  let dialogApp;
  let expected;

  before(async () => {
    const dir = tempDir("vorn-print-dialog-");
    // The file printer suggests the app's working folder; a name of its own keeps runs apart.
    const name = `vorn-e2e-print-${process.pid}`;
    const file = join(dir, `${name}.md`);
    writeFileSync(file, "# Dialog print\n\nOne page.\n");
    expected = join(process.cwd(), `${name}.pdf`);
    dialogApp = await startApp({ args: [file] });
    await dialogApp.waitFor(`return !!document.querySelector("article.markdown-content h1")`, { timeout: 20000 });
  });

  after(async () => {
    execFileSync("rm", ["-f", expected]);
    await dialogApp?.stop();
  });

  it("suggests the document's name for the PDF and names the printout after it", async () => {
    await pressKeys(dialogApp, "ctrl+p");
    let dialog;
    for (let i = 0; i < 100 && !dialog; i++) {
      await sleep(100);
      dialog = dialogApp.otherWindows().find((id) => dialogApp.tryXdotool("getwindowname", id) === "Print");
    }
    assert.ok(dialog, "no print dialog");
    // The title stays the document's while the dialog is open.
    assert.match(await dialogApp.execute("return document.title"), /^vorn-e2e-print-\d+$/);
    await sleep(500);
    // The file printer is the first row of the printer list.
    dialogApp.xdotool("mousemove", "--window", dialog, 80, 86);
    dialogApp.xdotool("click", "1");
    await sleep(500);
    execFileSync("import", ["-window", dialog, join(artifacts, "toolbar-print-dialog.png")], {
      env: { ...process.env, DISPLAY: dialogApp.display },
    });
    dialogApp.xdotool("windowfocus", "--sync", dialog);
    dialogApp.xdotool("key", "Return");
    for (let i = 0; i < 100 && !existsSync(expected); i++) await sleep(100);
    let meta = "";
    for (let i = 0; i < 100; i++) {
      try {
        meta = execFileSync("pdfinfo", [expected], { stdio: ["ignore", "pipe", "ignore"] }).toString();
        break;
      } catch {
        await sleep(100);
      }
    }
    assert.match(meta, new RegExp(`^Title:\\s+vorn-e2e-print-${process.pid}$`, "m"));
    await dialogApp.waitFor(`return document.title === "VORN - Vellumor"`);
  });
});
