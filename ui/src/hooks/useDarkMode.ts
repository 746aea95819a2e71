import { isDarkTheme } from "@/lib/themes";
import { useUiStore } from "@/stores/uiStore";

/** Whether the current theme is dark; views reading it redraw when that flips. */
export function useDarkMode(): { darkMode: boolean } {
  const darkMode = useUiStore((s) => isDarkTheme(s.theme));
  return { darkMode };
}
