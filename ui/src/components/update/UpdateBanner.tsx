import { useEffect, useRef, useState } from "react";
import { Download, Loader2, Sparkles, X } from "lucide-react";
import { UPDATE_CHECK_INTERVAL, useUpdater } from "@/hooks/useUpdater";
import { WhatsNewDialog } from "./WhatsNewDialog";

/** The first check waits until the page has settled after start. */
export const FIRST_CHECK_DELAY = 5_000;

/** The strip above the tabs that offers a newer release, with its notes and the install. */
export function UpdateBanner() {
  const { available, checking, downloading, version, releaseNotes, checkForUpdates, downloadAndInstall, dismissUpdate } =
    useUpdater();
  const [whatsNewOpen, setWhatsNewOpen] = useState(false);
  const check = useRef(checkForUpdates);
  check.current = checkForUpdates;

  useEffect(() => {
    const first = setTimeout(() => void check.current(), FIRST_CHECK_DELAY);
    const every = setInterval(() => void check.current(), UPDATE_CHECK_INTERVAL);
    return () => {
      clearTimeout(first);
      clearInterval(every);
    };
  }, []);

  if (!available || checking) return null;

  return (
    <>
      <div
        role="status"
        className="border-b border-primary/20 bg-linear-to-r from-primary/10 via-primary/5 to-primary/10"
        data-testid="update-banner"
      >
        <div className="flex items-center justify-between gap-4 px-4 py-2">
          <div className="flex min-w-0 items-center gap-3">
            <div className="flex h-6 w-6 shrink-0 items-center justify-center rounded-full bg-primary/20">
              <Sparkles className="h-3.5 w-3.5 text-primary" aria-hidden />
            </div>
            <span className="truncate text-sm font-medium">Vorn {version} is available!</span>
          </div>
          <div className="flex shrink-0 items-center gap-2">
            {releaseNotes && (
              <button
                type="button"
                className="text-xs text-muted-foreground transition-colors hover:text-foreground"
                onClick={() => setWhatsNewOpen(true)}
              >
                What's new
              </button>
            )}
            <button
              type="button"
              disabled={downloading}
              className="flex items-center gap-1.5 rounded-md bg-primary px-3 py-1.5 text-xs font-medium text-primary-foreground transition-colors hover:bg-primary/90 disabled:cursor-not-allowed disabled:opacity-50"
              onClick={() => void downloadAndInstall()}
            >
              {downloading ? (
                <Loader2 className="h-3 w-3 animate-spin" aria-hidden />
              ) : (
                <Download className="h-3 w-3" aria-hidden />
              )}
              {downloading ? "Updating..." : "Update Now"}
            </button>
            <button
              type="button"
              title="Remind me later"
              aria-label="Remind me later"
              className="rounded p-1 text-muted-foreground transition-colors hover:text-foreground"
              onClick={dismissUpdate}
            >
              <X className="h-4 w-4" aria-hidden />
            </button>
          </div>
        </div>
      </div>
      <WhatsNewDialog
        isOpen={whatsNewOpen}
        onClose={() => setWhatsNewOpen(false)}
        version={version}
        releaseNotes={releaseNotes}
        downloading={downloading}
        onLater={dismissUpdate}
        onUpdate={() => void downloadAndInstall()}
      />
    </>
  );
}
