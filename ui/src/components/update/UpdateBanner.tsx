/** Slot for the update notifier strip above the tabs; draws nothing yet. */
export function UpdateBanner() {
  return null;
}
