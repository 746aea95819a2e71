import { BookMarked } from "lucide-react";
import { commandBindings } from "@/lib/bindings";
import { modKeyLabel } from "@/lib/utils";
import { useDocumentStore } from "@/stores/documentStore";

export function WelcomeScreen() {
  const openDocument = useDocumentStore((s) => s.openDocument);

  const open = async () => {
    const result = await commandBindings.openFile();
    if (result.status === "ok" && result.data) await openDocument(result.data);
  };

  return (
    <div className="flex h-full flex-col items-center justify-center p-8 text-center">
      <div className="mb-6 flex h-20 w-20 items-center justify-center rounded-2xl bg-[#1a1a1a]">
        <BookMarked className="h-14 w-14 -scale-y-100 text-white" />
      </div>
      <h1 className="mb-2 text-2xl font-semibold">Welcome to Vorn</h1>
      <p className="mb-6 max-w-md text-muted-foreground">
        {"Vellumor App -  "}
        <strong>Read with clarity, not friction.</strong>
      </p>
      <button
        type="button"
        onClick={() => void open().catch((e) => console.error("Failed to open file:", e))}
        className="rounded-md bg-primary px-4 py-2 text-primary-foreground transition-colors hover:bg-primary/90"
      >
        Open a Markdown File
      </button>
      <p className="mt-4 text-sm text-muted-foreground">
        Or press <kbd className="rounded bg-muted px-1.5 py-0.5 text-xs">{modKeyLabel}+O</kbd> to open
      </p>
    </div>
  );
}
