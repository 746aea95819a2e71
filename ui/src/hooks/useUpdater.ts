import { useCallback, useEffect, useRef, useState } from "react";
import type { UpdateHandle } from "@/lib/bindings";

export const UPDATE_CHECK_INTERVAL = 86_400_000;
export const LAST_CHECK_KEY = "vorn-update-last-check";
export const DISMISSED_VERSION_KEY = "vorn-update-dismissed-version";

export interface UpdateState {
  available: boolean;
  checking: boolean;
  downloading: boolean;
  version: string | null;
  releaseNotes: string | null;
  update: UpdateHandle | null;
}

const INITIAL: UpdateState = {
  available: false,
  checking: false,
  downloading: false,
  version: null,
  releaseNotes: null,
  update: null,
};

function readStorage(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function writeStorage(key: string, value: string) {
  try {
    localStorage.setItem(key, value);
  } catch (e) {
    console.error("Failed to store update state:", e);
  }
}

/** True while the last completed check is younger than the interval; an unreadable value is no check. */
export function checkedRecently(now: number): boolean {
  const stored = readStorage(LAST_CHECK_KEY);
  if (!stored) return false;
  const digits = /^\d+/.exec(stored);
  if (!digits) return false;
  return now - Number(digits[0]) < UPDATE_CHECK_INTERVAL;
}

function updater() {
  const service = typeof window !== "undefined" ? window.__VORN__?.updater : undefined;
  if (!service) throw new Error("The updater service is not available");
  return service;
}

function relaunch() {
  const bridge = typeof window !== "undefined" ? window.__VORN__ : undefined;
  if (!bridge) throw new Error("The native bridge is not available");
  return bridge.process.relaunch();
}

/** Checks for a newer release, offers it, and installs it on request. */
export function useUpdater() {
  const [state, setState] = useState<UpdateState>(INITIAL);
  // The guards read the latest flags, not those of the render that made the callback.
  const current = useRef(state);
  current.current = state;
  const busy = useRef({ checking: false, downloading: false });
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const update = useCallback((patch: Partial<UpdateState>) => {
    if (mounted.current) setState((s) => ({ ...s, ...patch }));
  }, []);

  const checkForUpdates = useCallback(async () => {
    if (busy.current.checking || busy.current.downloading) return;
    if (checkedRecently(Date.now())) return;
    busy.current.checking = true;
    update({ checking: true });
    try {
      const found = await updater().check();
      writeStorage(LAST_CHECK_KEY, String(Date.now()));
      if (found && found.version === readStorage(DISMISSED_VERSION_KEY)) {
        update({ checking: false });
      } else if (found) {
        update({
          checking: false,
          available: true,
          version: found.version,
          update: found,
          releaseNotes: found.body ? found.body : null,
        });
      } else {
        update({ checking: false, available: false });
      }
    } catch (e) {
      console.error("Failed to check for updates:", e);
      update({ checking: false });
    } finally {
      busy.current.checking = false;
    }
  }, [update]);

  const downloadAndInstall = useCallback(async () => {
    const handle = current.current.update;
    if (!handle || busy.current.downloading) return;
    busy.current.downloading = true;
    update({ downloading: true });
    try {
      await handle.downloadAndInstall((event) => {
        if (event.event === "Started") console.log("Download started, total bytes:", event.data.contentLength);
        else if (event.event === "Finished") console.log("Download finished");
      });
      await relaunch();
    } catch (e) {
      console.error("Failed to download/install update:", e);
      busy.current.downloading = false;
      update({ downloading: false });
    }
  }, [update]);

  const dismissUpdate = useCallback(() => {
    const version = current.current.version;
    if (version) writeStorage(DISMISSED_VERSION_KEY, version);
    update({ available: false, update: null });
  }, [update]);

  return { ...state, checkForUpdates, downloadAndInstall, dismissUpdate };
}
