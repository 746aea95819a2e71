/** Page-wide handlers installed once when the page script starts. */
export function installPageHandlers(win: Window = window): void {
  win.addEventListener("error", (event) => {
    console.error("Global error caught:", event.error ?? event.message);
    event.preventDefault();
  });
  win.addEventListener("unhandledrejection", (event) => {
    console.error("Unhandled promise rejection:", event.reason);
    event.preventDefault();
  });
  // Only inner containers scroll; the window itself stays at the origin.
  win.addEventListener(
    "scroll",
    () => {
      if (win.scrollX !== 0 || win.scrollY !== 0) win.scrollTo(0, 0);
    },
    { passive: true },
  );
  win.document.addEventListener("contextmenu", (event) => event.preventDefault());
}
