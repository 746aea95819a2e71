import { create } from "zustand";
import { persist } from "zustand/middleware";
import { applyTheme, getInitialTheme, nextThemeId, saveTheme } from "@/lib/themes";
import { pickPersisted, persistStorage } from "./persistence";

export const ZOOM_MIN = 0.5;
export const ZOOM_MAX = 2;
export const ZOOM_STEP = 0.1;

export interface UiSettings {
  sidebarOpen: boolean;
  sidebarWidth: number;
  zoomLevel: number;
  allCodeCollapsed: boolean;
}

export interface UiState extends UiSettings {
  theme: string;
  toggleSidebar: () => void;
  zoomIn: () => void;
  zoomOut: () => void;
  resetZoom: () => void;
  setTheme: (id: string) => void;
  cycleTheme: () => void;
  toggleAllCodeCollapsed: () => void;
}

export const UI_SETTINGS_KEY = "vorn-settings";

const SETTINGS_SHAPE = {
  sidebarOpen: "boolean",
  sidebarWidth: "number",
  zoomLevel: "number",
  allCodeCollapsed: "boolean",
} as const;

export const useUiStore = create<UiState>()(
  persist(
    (set, get) => ({
      sidebarOpen: true,
      sidebarWidth: 240,
      zoomLevel: 1,
      allCodeCollapsed: false,
      theme: getInitialTheme(),
      toggleSidebar: () => set({ sidebarOpen: !get().sidebarOpen }),
      // Plain floating-point sums: the stored number is used exactly as it comes out.
      zoomIn: () => set({ zoomLevel: Math.min(ZOOM_MAX, get().zoomLevel + ZOOM_STEP) }),
      zoomOut: () => set({ zoomLevel: Math.max(ZOOM_MIN, get().zoomLevel - ZOOM_STEP) }),
      resetZoom: () => set({ zoomLevel: 1 }),
      setTheme: (id) => {
        applyTheme(id);
        saveTheme(id);
        set({ theme: id });
      },
      cycleTheme: () => get().setTheme(nextThemeId(get().theme)),
      toggleAllCodeCollapsed: () => set({ allCodeCollapsed: !get().allCodeCollapsed }),
    }),
    {
      name: UI_SETTINGS_KEY,
      version: 0,
      storage: persistStorage(),
      partialize: (s): UiSettings => ({
        sidebarOpen: s.sidebarOpen,
        sidebarWidth: s.sidebarWidth,
        zoomLevel: s.zoomLevel,
        allCodeCollapsed: s.allCodeCollapsed,
      }),
      merge: (stored, current) => ({ ...current, ...pickPersisted(stored, SETTINGS_SHAPE) }),
    },
  ),
);
