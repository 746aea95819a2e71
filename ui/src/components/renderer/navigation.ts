// In-document jumps: links to "#id" and footnote references.
import { showRunOf } from "./documentDrawer";
import { whenDocumentRendered } from "./renderStatus";

/** The first ancestor (from the parent up) whose content is taller than its box. */
export function findScrollContainer(target: Element): HTMLElement | null {
  for (let el = target.parentElement; el; el = el.parentElement) {
    if (el.scrollHeight > el.clientHeight) return el;
  }
  return null;
}

/**
 * Finds the element with the id. A huge document is still being drawn for a moment after it
 * shows; a target that is not there yet is looked up again once the whole document is in place.
 */
async function findTarget(id: string): Promise<HTMLElement | null> {
  if (id === "") return null;
  let found = document.getElementById(id);
  if (!found) {
    if (!(await whenDocumentRendered(true))) return null;
    found = document.getElementById(id);
  }
  showRunOf(found);
  return found;
}

/** Jump of an in-document link (its url without the "#"). */
export async function jumpToFragment(id: string): Promise<void> {
  const target = await findTarget(id);
  if (!target) return;
  window.dispatchEvent(new CustomEvent("vorn:before-navigate"));
  const container = findScrollContainer(target);
  if (container) {
    const top = container.scrollTop + target.getBoundingClientRect().top - container.getBoundingClientRect().top - 20;
    container.scrollTo({ top, behavior: "smooth" });
  } else {
    target.scrollIntoView({ behavior: "smooth", block: "start" });
  }
}

/** Jump of a footnote reference to its definition: no history event, no margin. */
export async function jumpToFootnote(label: string): Promise<void> {
  const target = await findTarget(`fn-${label}`);
  target?.scrollIntoView({ behavior: "smooth", block: "start" });
}
