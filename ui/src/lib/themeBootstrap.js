// Runs inline in the head of index.html, before the first paint and before body exists,
// so the stored theme shows from the very first frame. Keep it dependency-free. With no stored
// theme it picks what the page's script picks (themes.ts, defaultTheme), so the two agree.
(function () {
  var darkThemes = ["dark", "one-dark-pro", "dracula", "nord", "github-dark", "tokyo-night"];
  var allThemes = ["light", "atom-one-light", "github-light", "solarized-light", "ayu-light", "alabaster"].concat(darkThemes);
  var root = document.documentElement;
  var theme = null;
  try {
    theme = localStorage.getItem("vorn-theme");
  } catch (e) {
    theme = null;
  }
  try {
    if (!theme || allThemes.indexOf(theme) === -1) {
      theme = window.matchMedia("(prefers-color-scheme: dark)").matches ? "one-dark-pro" : "light";
    }
  } catch (e) {
    theme = "light";
  }
  root.classList.add(darkThemes.indexOf(theme) !== -1 ? "dark" : "light");
  if (theme !== "light" && theme !== "dark") root.classList.add("theme-" + theme);
})();
