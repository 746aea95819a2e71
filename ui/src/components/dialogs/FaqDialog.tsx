export interface FaqDialogProps {
  isOpen: boolean;
  onClose: () => void;
}

/** Slot for the questions dialog; draws nothing yet. */
export function FaqDialog(_props: FaqDialogProps) {
  return null;
}
