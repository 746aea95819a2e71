export interface RecentFilesDialogProps {
  isOpen: boolean;
  onClose: () => void;
  recentFiles: string[];
  onOpenFile: (path: string) => void | Promise<void>;
}

/** Slot for the recent-files palette; draws nothing yet. */
export function RecentFilesDialog(_props: RecentFilesDialogProps) {
  return null;
}
