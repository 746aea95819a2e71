import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { beginDocumentMutation, endDocumentMutation } from "@/components/renderer/renderStatus";
import { FindController, type FindSnapshot } from "./findController";

let root: HTMLElement;
let snap: FindSnapshot;
let controller: FindController;
let detach: () => void;

beforeEach(() => {
  vi.useFakeTimers();
  HTMLElement.prototype.scrollIntoView = () => {};
  root = document.createElement("div");
  root.innerHTML = ["<p>one fig</p>", '<div id="block"><code>fig fig</code></div>', "<p>fig two</p>"].join("");
  document.body.appendChild(root);
  controller = new FindController(() => root, (s) => (snap = s));
  detach = controller.attach();
});
afterEach(() => {
  detach();
  document.body.innerHTML = "";
  vi.useRealTimers();
});

const marks = () => [...root.querySelectorAll("mark.search-highlight")];

async function searchFor(query: string) {
  controller.schedule(query, false);
  await vi.advanceTimersByTimeAsync(300);
}

it("a block's own change takes out and brings back only its marks, keeping the current match", async () => {
  await searchFor("fig");
  expect(snap.count).toBe(4);
  controller.next();
  controller.next();
  controller.next();
  const [first, , , last] = marks();
  expect(last.classList.contains("current")).toBe(true);

  const block = document.getElementById("block")!;
  beginDocumentMutation(block);
  expect(marks()).toEqual([first, last]);
  block.innerHTML = "<pre>fig fig fig</pre>";
  endDocumentMutation(block);
  // Found again at once, in place, and the others are the very same marks.
  expect(snap.count).toBe(5);
  const now = marks();
  expect(now[0]).toBe(first);
  expect(now[4]).toBe(last);
  expect(now.slice(1, 4).every((m) => m.parentElement!.tagName === "PRE")).toBe(true);
  expect(snap.current).toBe(4);
  expect(root.textContent).toBe("one figfig fig figfig two");
});

it("a change of the whole article clears everything and searches again after the quiet time", async () => {
  await searchFor("fig");
  beginDocumentMutation();
  expect(marks()).toHaveLength(0);
  root.innerHTML = "<p>fig</p>";
  endDocumentMutation();
  expect(snap.searching).toBe(true);
  await vi.advanceTimersByTimeAsync(300);
  expect(snap).toMatchObject({ count: 1, searching: false });
});

it("a change nobody announced is caught: our nodes go and the search follows", async () => {
  await searchFor("fig");
  const p = root.querySelector("p")!;
  p.removeChild(p.firstChild!); // the view layer drops the text node it drew
  await vi.advanceTimersByTimeAsync(300);
  expect(root.querySelector("p")!.textContent).toBe("");
  expect(snap.count).toBe(3);
});
