// Links in a document to other Markdown files: a click opens the file in a tab (resolved against
// the folder of the document that holds the link) and then jumps to the fragment's heading.
import type { MouseEvent } from "react";
import { showRunOf } from "@/components/renderer/documentDrawer";
import { findScrollContainer } from "@/components/renderer/navigation";
import { whenDocumentRendered } from "@/components/renderer/renderStatus";
import { isMarkdownPath, resolveLocal, type LocalTarget } from "@/lib/localPaths";
import { useDocumentStore } from "@/stores/documentStore";

// How long the opened document may take to show before its fragment is given up.
const SHOW_LIMIT_MS = 10000;

/** The Markdown file a link names, or null when it names none (remote, fragment, other files). */
export function markdownLinkTarget(href: string, documentPath: string | null): LocalTarget | null {
  const target = resolveLocal(href, documentPath);
  return target && isMarkdownPath(target.path) ? target : null;
}

function nextFrame(): Promise<void> {
  return new Promise((resolve) => requestAnimationFrame(() => resolve()));
}

/** Resolves true once the document of `path` is the one on screen, false when it never is. */
async function whenShown(path: string): Promise<boolean> {
  const end = performance.now() + SHOW_LIMIT_MS;
  while (performance.now() < end) {
    const { activeDocumentPath, documents } = useDocumentStore.getState();
    if (activeDocumentPath !== path) return false;
    const record = documents.get(path);
    if (!record || record.error !== null) return false;
    if (record.content && document.querySelector("article.markdown-content")) {
      // One more frame: the view commits the new document's first slice.
      await nextFrame();
      return useDocumentStore.getState().activeDocumentPath === path;
    }
    await nextFrame();
  }
  return false;
}

/**
 * Puts the heading 20px below the top of its scroll container, as an in-document link does, but
 * at once: the document was just shown, there is nothing to glide over. The position left behind
 * was recorded when the link was followed, so no second one is announced.
 */
async function showFragment(path: string, id: string): Promise<void> {
  let heading = document.getElementById(id);
  if (!heading) {
    if (!(await whenDocumentRendered(true))) return;
    if (useDocumentStore.getState().activeDocumentPath !== path) return;
    heading = document.getElementById(id);
  }
  if (!heading) return;
  showRunOf(heading);
  const container = findScrollContainer(heading);
  if (!container) {
    heading.scrollIntoView({ block: "start" });
    return;
  }
  const top = container.scrollTop + heading.getBoundingClientRect().top - container.getBoundingClientRect().top - 20;
  container.scrollTo({ top, behavior: "instant" });
}

/** Opens the linked file in a tab (or activates its tab), then shows the fragment's heading. */
export async function openLinkedDocument(target: LocalTarget): Promise<void> {
  // The reading position this link leaves, for back navigation.
  window.dispatchEvent(new CustomEvent("vorn:before-navigate"));
  await useDocumentStore.getState().openDocument(target.path);
  if (target.fragment && (await whenShown(target.path))) await showFragment(target.path, target.fragment);
}

/**
 * Click handler of the content element: a primary click on a link to a Markdown file, in the
 * document's Markdown or its raw HTML, opens it in a tab instead of the web view's navigation.
 */
export function onDocumentLinkClick(event: MouseEvent<HTMLElement>, documentPath: string | null): void {
  if (event.defaultPrevented || event.button !== 0) return;
  const anchor = (event.target as Element | null)?.closest?.("a[href]");
  if (!anchor || !event.currentTarget.contains(anchor)) return;
  const target = markdownLinkTarget(anchor.getAttribute("href") ?? "", documentPath);
  if (!target) return;
  event.preventDefault();
  void openLinkedDocument(target).catch((e) => console.error("Failed to open linked document:", e));
}
