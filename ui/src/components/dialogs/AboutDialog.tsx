import { useEffect, useState, type ReactNode } from "react";
import { BookMarked, Code, FileText, List, Mail, Moon, RefreshCw, Zap } from "lucide-react";
import { commandBindings, getBridge } from "@/lib/bindings";
import { EULA_URL, PRIVACY_URL, SUPPORT_EMAIL, TERMS_URL } from "./appLinks";
import { Modal } from "./Modal";

export interface AboutDialogProps {
  isOpen: boolean;
  /** First-run splash mode. */
  isSplash: boolean;
  onClose: () => void;
}

const FEATURES: Array<{ icon: ReactNode; title: string; description: string }> = [
  {
    icon: <Code />,
    title: "Syntax Highlighting",
    description: "More than 100 languages highlighted in every code block, as crisp as in a leading code editor.",
  },
  { icon: <FileText />, title: "Rich Rendering", description: "Math equations, Mermaid diagrams, tables, and more—all beautifully rendered." },
  { icon: <RefreshCw />, title: "Live Reload", description: "Edit in any editor, see changes instantly. Watch AI write in real-time." },
  { icon: <List />, title: "Table of Contents", description: "Navigate long documents with a collapsible sidebar. Click to jump." },
  { icon: <Moon />, title: "Beautiful Themes", description: "12 professionally designed themes. Light, dark, and everything in between." },
  { icon: <Zap />, title: "Native & Fast", description: "Starts instantly, uses minimal memory, feels snappy. Just how apps should be." },
];

export function FeatureCard({ icon, title, description }: { icon: ReactNode; title: string; description: string }) {
  return (
    <div className="rounded-xl border border-border/50 bg-muted/30 p-4">
      <div className="mb-2 flex items-center gap-2 [&>svg]:h-5 [&>svg]:w-5 [&>svg]:text-foreground">
        {icon}
        <h4 className="text-sm font-medium">{title}</h4>
      </div>
      <p className="text-xs leading-relaxed text-muted-foreground">{description}</p>
    </div>
  );
}

const open = (url: string) => void commandBindings.openUrl(url).catch(() => {});

async function appVersion(): Promise<string> {
  try {
    return await getBridge().app.getVersion();
  } catch {
    return "";
  }
}

/** What Vorn is, its version and how to reach us; on the first run, the welcome splash. */
export function AboutDialog({ isOpen, isSplash, onClose }: AboutDialogProps) {
  const [version, setVersion] = useState("");

  useEffect(() => {
    let live = true;
    void appVersion().then((v) => {
      if (live) setVersion(typeof v === "string" ? v : "");
    });
    return () => {
      live = false;
    };
  }, []);

  return (
    <Modal isOpen={isOpen} onClose={onClose} dismissible={!isSplash} label="About Vorn" panelClassName="max-w-4xl max-h-[90vh]">
      <div className="shrink-0 border-b border-border bg-gradient-to-b from-muted/50 to-transparent p-8 pb-6">
        <div className="flex items-center gap-4">
          <div className="flex h-16 w-16 shrink-0 items-center justify-center rounded-2xl bg-[#1a1a1a] shadow-lg">
            <BookMarked className="h-10 w-10 -scale-y-100 text-white" />
          </div>
          <div>
            <h2 className="text-2xl font-bold">Vorn</h2>
            <p className="text-muted-foreground">Vellumor App</p>
            {version !== "" ? <p className="mt-1 text-xs text-muted-foreground">Version {version}</p> : null}
          </div>
        </div>
      </div>

      <div className="max-h-[60vh] overflow-y-auto p-8">
        <div className="mb-8">
          <h3 className="mb-2 text-lg font-semibold">The best way to read AI-generated documentation.</h3>
          <p className="text-sm leading-relaxed text-muted-foreground">
            AI tools write more Markdown than ever, and reading it in text editors or web previews is painful. VORN is
            a fast, native app built specifically for consuming AI-generated markdown.
            <strong> Read with clarity, not friction.</strong>
          </p>
        </div>

        <div className="mb-8 grid grid-cols-2 gap-4">
          {FEATURES.map((f) => (
            <FeatureCard key={f.title} {...f} />
          ))}
        </div>

        <div className="mb-6 rounded-xl bg-muted/50 p-6">
          <h3 className="mb-2 font-semibold">Why We Built This</h3>
          <p className="text-sm leading-relaxed text-muted-foreground">
            As people who use AI coding tools daily, we were frustrated by the experience of reading AI-generated
            markdown. Text editors don't render it. The preview of a popular code editor is clunky. Web viewers require
            copy-pasting. We wanted something native, fast, and beautiful—optimized for the way we work with AI today.
            <strong> VORN is that tool.</strong>
          </p>
        </div>

        <div className="mb-6 flex items-center gap-3 rounded-xl bg-muted/30 p-4">
          <Mail className="h-5 w-5 shrink-0 text-muted-foreground" />
          <div>
            <p className="text-sm font-medium">Feedback or questions?</p>
            <button type="button" onClick={() => open(`mailto:${SUPPORT_EMAIL}`)} className="text-sm text-primary hover:underline">
              {SUPPORT_EMAIL}
            </button>
          </div>
        </div>

        <div className="flex items-center justify-center gap-3 text-xs text-muted-foreground">
          <button type="button" onClick={() => open(TERMS_URL)} className="hover:text-foreground">
            Terms
          </button>
          <span className="text-border">·</span>
          <button type="button" onClick={() => open(PRIVACY_URL)} className="hover:text-foreground">
            Privacy
          </button>
          <span className="text-border">·</span>
          <button type="button" onClick={() => open(EULA_URL)} className="hover:text-foreground">
            EULA
          </button>
        </div>
      </div>

      {isSplash ? (
        <div className="shrink-0 p-6 pt-0">
          <button
            type="button"
            onClick={onClose}
            className="w-full rounded-lg bg-primary py-3 font-medium text-primary-foreground transition-colors hover:bg-primary/90"
          >
            Get Started
          </button>
        </div>
      ) : null}
    </Modal>
  );
}
