import { create } from "zustand";
import type { HistoryEntry } from "@/lib/types";

export type HistoryPosition = Omit<HistoryEntry, "timestamp">;

export interface NavigationState {
  backStack: HistoryEntry[];
  forwardStack: HistoryEntry[];
  maxHistorySize: number;
  pushCurrentPosition: (entry: HistoryPosition) => void;
  goBack: (current: HistoryPosition) => HistoryEntry | null;
  goForward: (current: HistoryPosition) => HistoryEntry | null;
  canGoBack: () => boolean;
  canGoForward: () => boolean;
}

const stamp = (entry: HistoryPosition): HistoryEntry => ({ ...entry, timestamp: Date.now() });

export const useNavigationStore = create<NavigationState>()((set, get) => ({
  backStack: [],
  forwardStack: [],
  maxHistorySize: 50,
  pushCurrentPosition: (entry) => {
    const back = [...get().backStack, stamp(entry)];
    if (back.length > get().maxHistorySize) back.shift();
    set({ backStack: back, forwardStack: [] });
  },
  goBack: (current) => {
    const { backStack, forwardStack } = get();
    if (!backStack.length) return null;
    const target = backStack[backStack.length - 1];
    set({ backStack: backStack.slice(0, -1), forwardStack: [...forwardStack, stamp(current)] });
    return target;
  },
  goForward: (current) => {
    const { backStack, forwardStack } = get();
    if (!forwardStack.length) return null;
    const target = forwardStack[forwardStack.length - 1];
    set({ forwardStack: forwardStack.slice(0, -1), backStack: [...backStack, stamp(current)] });
    return target;
  },
  canGoBack: () => get().backStack.length > 0,
  canGoForward: () => get().forwardStack.length > 0,
}));
