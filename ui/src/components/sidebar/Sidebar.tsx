import type { RefObject } from "react";
import type { TocEntry } from "@/lib/types";

export interface SidebarProps {
  toc: TocEntry[];
  /** The viewer's scroll container. */
  contentRef: RefObject<HTMLDivElement | null>;
  currentHeadingId: string | null;
  onShowAbout: () => void;
  onShowShortcuts: () => void;
  onShowFAQ: () => void;
  /** Records the current reading position before a jump. */
  onBeforeNavigate: () => void;
}

/** Slot for the table of contents, theme flyout and dialog buttons; draws nothing yet. */
export function Sidebar(_props: SidebarProps) {
  return null;
}
