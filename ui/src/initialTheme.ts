import { applyStoredFontFamilies } from "@/lib/fontFamilies";
import { applyTheme, getInitialTheme } from "@/lib/themes";

// Imported first by main.tsx: the stored theme is on html and body before any store exists, and
// the font lists as this system has them before the first style.
applyTheme(getInitialTheme());
applyStoredFontFamilies();
