import { clsx, type ClassValue } from "clsx";
import { twMerge } from "tailwind-merge";

/** Joins class parts; where two utilities set the same property the later one wins. */
export function cn(...inputs: ClassValue[]): string {
  return twMerge(clsx(inputs));
}

function detectMac(): boolean {
  if (typeof navigator === "undefined") return false;
  const platform = typeof navigator.platform === "string" ? navigator.platform : "";
  const agent = typeof navigator.userAgent === "string" ? navigator.userAgent : "";
  return platform.toLowerCase().includes("mac") || agent.toLowerCase().includes("mac");
}

export const isMac: boolean = detectMac();

export const modKeyLabel: string = isMac ? "⌘" : "Ctrl";

/** "mod+Shift+/" → "⌘⇧/" on a Mac, "Ctrl+Shift+/" elsewhere. */
export function formatShortcut(spec: string, mac: boolean = isMac): string {
  const label = mac ? "⌘" : "Ctrl";
  let out = spec.replace(/mod/gi, label);
  if (mac) out = out.replace(/shift/gi, "⇧").replace(/\+/g, "");
  return out;
}

/** Last piece of a path split at "/" and "\"; the whole path when that piece is empty. */
export function baseName(path: string): string {
  const pieces = path.split(/[/\\]/);
  const last = pieces[pieces.length - 1];
  return last ? last : path;
}
