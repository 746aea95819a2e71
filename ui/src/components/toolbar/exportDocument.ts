/** Prints the page through the web view (the system print dialog). */
export function printDocument(): void {
  window.print();
}

/**
 * Writes the rendered document as a standalone HTML file chosen in the save dialog.
 * Not built yet: answers false (nothing exported).
 */
export async function exportToHtml(_title: string, _element: HTMLElement, _fileName: string): Promise<boolean> {
  return false;
}
