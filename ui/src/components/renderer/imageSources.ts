import { imageSource } from "@/lib/localPaths";

/**
 * Points the images of sanitised raw HTML that name files beside the document at the shell's
 * image route, as Markdown images are. Runs after the sanitiser, which would drop the route's
 * scheme; remote and data addresses are left as they are.
 */
export function rewriteImageSources(html: string, documentPath: string | null): string {
  if (!/<img/i.test(html)) return html;
  const template = document.createElement("template");
  template.innerHTML = html;
  let changed = false;
  for (const img of template.content.querySelectorAll("img[src]")) {
    const src = img.getAttribute("src")!;
    const next = imageSource(src, documentPath);
    if (next !== src) {
      img.setAttribute("src", next);
      changed = true;
    }
  }
  return changed ? template.innerHTML : html;
}
