import { applyTheme, getInitialTheme } from "@/lib/themes";

// Imported first by main.tsx: the stored theme is on html and body before any store exists.
applyTheme(getInitialTheme());
