import { useEffect, useRef, useState, type ReactNode } from "react";
import { X } from "lucide-react";
import { cn } from "@/lib/utils";

/** Delay before the entrance transition starts, so the closed look is drawn first. */
export const ENTRANCE_DELAY_MS = 10;

export interface ModalProps {
  isOpen: boolean;
  onClose: () => void;
  /** Panel size classes (maximum width and height). */
  panelClassName: string;
  /** Off for the first-run splash: no close button, Escape and clicks beside the panel do nothing. */
  dismissible?: boolean;
  label: string;
  children: ReactNode;
}

/** The overlay and panel shared by the about, shortcuts and questions dialogs. */
export function Modal({ isOpen, onClose, panelClassName, dismissible = true, label, children }: ModalProps) {
  const [visible, setVisible] = useState(false);
  const latest = useRef({ isOpen, onClose, dismissible });
  latest.current = { isOpen, onClose, dismissible };

  useEffect(() => {
    if (!isOpen) {
      setVisible(false);
      return;
    }
    const timer = setTimeout(() => setVisible(true), ENTRANCE_DELAY_MS);
    return () => clearTimeout(timer);
  }, [isOpen]);

  useEffect(() => {
    const onKeyDown = (e: KeyboardEvent) => {
      const { isOpen: open, onClose: close, dismissible: canClose } = latest.current;
      if (e.key === "Escape" && open && canClose) close();
    };
    document.addEventListener("keydown", onKeyDown);
    return () => document.removeEventListener("keydown", onKeyDown);
  }, []);

  if (!isOpen) return null;
  return (
    <div
      data-testid="modal-overlay"
      className={cn(
        "fixed inset-0 z-50 flex items-center justify-center transition-all duration-300",
        visible ? "bg-black/50 backdrop-blur-sm" : "bg-transparent",
      )}
      onClick={(e) => {
        if (dismissible && e.target === e.currentTarget) onClose();
      }}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-label={label}
        className={cn(
          "relative mx-4 flex w-full flex-col overflow-hidden rounded-2xl border border-border bg-background shadow-2xl transition-all duration-300",
          visible ? "scale-100 opacity-100" : "scale-95 opacity-0",
          panelClassName,
        )}
      >
        {dismissible ? (
          <button
            type="button"
            title="Close"
            aria-label="Close"
            onClick={onClose}
            className="absolute top-4 right-4 z-10 rounded-lg p-2 text-muted-foreground transition-colors hover:bg-muted"
          >
            <X className="h-5 w-5" />
          </button>
        ) : null}
        {children}
      </div>
    </div>
  );
}

/** The header of the shortcuts and questions dialogs: a glyph tile, a title and a line under it. */
export function DialogHeader({ icon, title, subtitle }: { icon: ReactNode; title: string; subtitle: string }) {
  return (
    <div className="flex shrink-0 items-center gap-4 border-b border-border bg-gradient-to-b from-muted/50 to-transparent p-6 pb-4">
      <div className="flex h-10 w-10 shrink-0 items-center justify-center rounded-xl bg-muted [&>svg]:h-5 [&>svg]:w-5">{icon}</div>
      <div>
        <h2 className="text-xl font-bold">{title}</h2>
        <p className="text-sm text-muted-foreground">{subtitle}</p>
      </div>
    </div>
  );
}
