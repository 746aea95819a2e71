// Runs inline in the head of index.html, before the first paint and before body exists,
// so the stored theme shows from the very first frame. Keep it dependency-free.
(function () {
  var darkThemes = ["dark", "one-dark-pro", "dracula", "nord", "github-dark", "tokyo-night"];
  var allThemes = ["light", "atom-one-light", "github-light", "solarized-light", "ayu-light", "alabaster"].concat(darkThemes);
  var root = document.documentElement;
  try {
    var theme = localStorage.getItem("vorn-theme");
    if (!theme || allThemes.indexOf(theme) === -1) {
      theme = window.matchMedia("(prefers-color-scheme: dark)").matches ? "one-dark-pro" : "alabaster";
    }
    root.classList.add(darkThemes.indexOf(theme) !== -1 ? "dark" : "light");
    if (theme !== "light" && theme !== "dark") root.classList.add("theme-" + theme);
  } catch (e) {
    try {
      if (window.matchMedia("(prefers-color-scheme: dark)").matches) root.classList.add("dark");
    } catch (ignored) {}
  }
})();
