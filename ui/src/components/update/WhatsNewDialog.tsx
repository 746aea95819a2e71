import { Download, ExternalLink, Loader2, Sparkles, X } from "lucide-react";
import { commandBindings } from "@/lib/bindings";

export const CHANGELOG_URL = __VORN_CHANGELOG_URL__;

export interface WhatsNewDialogProps {
  isOpen: boolean;
  onClose: () => void;
  version: string | null;
  releaseNotes: string | null;
  downloading: boolean;
  /** "Later": closes and sets the offer aside. */
  onLater: () => void;
  /** "Update Now": closes and installs. */
  onUpdate: () => void;
}

function openChangelog() {
  commandBindings.openUrl(CHANGELOG_URL).catch((e) => console.error("Failed to open the changelog:", e));
}

/** The release notes of the offered update. Escape is not handled here: only the buttons and the backdrop close it. */
export function WhatsNewDialog({ isOpen, onClose, version, releaseNotes, downloading, onLater, onUpdate }: WhatsNewDialogProps) {
  if (!isOpen) return null;
  return (
    <div
      className="fixed inset-0 z-50 flex items-center justify-center bg-black/50 backdrop-blur-[4px]"
      onClick={onClose}
      data-testid="whats-new-backdrop"
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby="whats-new-title"
        className="mx-4 w-full max-w-md overflow-hidden rounded-xl border border-border bg-background shadow-2xl"
        onClick={(e) => e.stopPropagation()}
      >
        <div className="flex items-center justify-between border-b border-border p-4">
          <div className="flex items-center gap-2">
            <Sparkles className="h-5 w-5 text-primary" aria-hidden />
            <h2 id="whats-new-title" className="font-semibold">
              What's New in {version}
            </h2>
          </div>
          <button type="button" aria-label="Close" className="rounded p-1 transition-colors hover:bg-muted" onClick={onClose}>
            <X className="h-4 w-4" aria-hidden />
          </button>
        </div>
        <div className="max-h-64 overflow-y-auto p-4">
          {releaseNotes ? (
            <div className="whitespace-pre-wrap break-words text-sm text-muted-foreground">{releaseNotes}</div>
          ) : (
            <p className="text-sm text-muted-foreground">Bug fixes and performance improvements.</p>
          )}
        </div>
        <div className="flex items-center justify-between gap-3 border-t border-border p-4">
          <button
            type="button"
            className="flex items-center gap-1 text-xs text-muted-foreground hover:text-foreground"
            onClick={openChangelog}
          >
            <ExternalLink className="h-3 w-3" aria-hidden />
            Full changelog
          </button>
          <div className="flex items-center gap-2">
            <button
              type="button"
              className="rounded-md border border-border px-3 py-1.5 text-sm transition-colors hover:bg-muted"
              onClick={() => {
                onClose();
                onLater();
              }}
            >
              Later
            </button>
            <button
              type="button"
              disabled={downloading}
              className="flex items-center gap-1.5 rounded-md bg-primary px-3 py-1.5 text-sm text-primary-foreground transition-colors hover:bg-primary/90 disabled:opacity-50"
              onClick={() => {
                onClose();
                onUpdate();
              }}
            >
              {downloading ? (
                <Loader2 className="h-3.5 w-3.5 animate-spin" aria-hidden />
              ) : (
                <Download className="h-3.5 w-3.5" aria-hidden />
              )}
              {downloading ? "Updating..." : "Update Now"}
            </button>
          </div>
        </div>
      </div>
    </div>
  );
}
