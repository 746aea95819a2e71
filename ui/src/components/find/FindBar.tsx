import type { RefObject } from "react";

export interface FindBarProps {
  isOpen: boolean;
  onClose: () => void;
  /** The viewer's scroll container, whose text is searched. */
  containerRef: RefObject<HTMLDivElement | null>;
}

/** Slot for find in document; draws nothing yet. */
export function FindBar(_props: FindBarProps) {
  return null;
}
