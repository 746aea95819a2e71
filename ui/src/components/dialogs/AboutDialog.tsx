export interface AboutDialogProps {
  isOpen: boolean;
  /** First-run splash mode. */
  isSplash: boolean;
  onClose: () => void;
}

/** Slot for the about dialog and first-run splash; draws nothing yet. */
export function AboutDialog(_props: AboutDialogProps) {
  return null;
}
