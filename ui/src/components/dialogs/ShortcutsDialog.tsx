export interface ShortcutsDialogProps {
  isOpen: boolean;
  onClose: () => void;
}

/** Slot for the keyboard shortcuts table; draws nothing yet. */
export function ShortcutsDialog(_props: ShortcutsDialogProps) {
  return null;
}
