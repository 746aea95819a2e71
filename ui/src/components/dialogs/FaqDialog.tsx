import { useState } from "react";
import { ChevronDown, CircleHelp } from "lucide-react";
import { commandBindings } from "@/lib/bindings";
import { cn } from "@/lib/utils";
import { SUPPORT_EMAIL } from "./appLinks";
import { faqCategories } from "./faq";
import { DialogHeader, Modal } from "./Modal";

export interface FaqDialogProps {
  isOpen: boolean;
  onClose: () => void;
}

/** Questions and answers in tabs; the tab and the open answer stay between openings. */
export function FaqDialog({ isOpen, onClose }: FaqDialogProps) {
  const [activeTab, setActiveTab] = useState("troubleshooting");
  const [openItem, setOpenItem] = useState<number | null>(null);
  const category = faqCategories.find((c) => c.id === activeTab) ?? faqCategories[0];

  const chooseTab = (id: string) => {
    if (id !== activeTab) setOpenItem(null);
    setActiveTab(id);
  };

  return (
    <Modal isOpen={isOpen} onClose={onClose} label="Frequently Asked Questions" panelClassName="max-w-4xl max-h-[90vh]">
      <DialogHeader icon={<CircleHelp />} title="Frequently Asked Questions" subtitle="Everything you need to know about VORN" />
      <div role="tablist" className="flex shrink-0 justify-center overflow-x-auto border-b border-border bg-muted/30">
        {faqCategories.map((c) => (
          <button
            key={c.id}
            type="button"
            role="tab"
            aria-selected={c.id === activeTab}
            onClick={() => chooseTab(c.id)}
            className={cn(
              "border-b-2 px-4 py-3 text-sm font-medium whitespace-nowrap transition-colors",
              c.id === activeTab
                ? "border-accent bg-accent/10 text-foreground"
                : "border-transparent text-muted-foreground hover:bg-muted/50 hover:text-foreground",
            )}
          >
            {c.label}
          </button>
        ))}
      </div>
      <div className="flex h-[60vh] flex-col gap-2 overflow-y-auto p-6">
        {category.items.map((item, i) => {
          const open = openItem === i;
          return (
            <div key={item.question} className="shrink-0 overflow-hidden rounded-xl border border-border">
              <button
                type="button"
                aria-expanded={open}
                onClick={() => setOpenItem(open ? null : i)}
                className="flex w-full items-center justify-between p-4 text-left transition-colors hover:bg-muted/50"
              >
                <span className="pr-4 text-sm font-medium">{item.question}</span>
                <ChevronDown className={cn("h-5 w-5 shrink-0 text-muted-foreground transition-transform duration-200", open && "rotate-180")} />
              </button>
              {open ? (
                <div className="px-4 pb-4 text-sm leading-relaxed whitespace-pre-wrap text-muted-foreground">{item.answer}</div>
              ) : null}
            </div>
          );
        })}
      </div>
      <div className="flex shrink-0 items-center justify-center gap-2 border-t border-border bg-muted/30 p-4 text-sm text-muted-foreground">
        Still have questions? Email
        <button
          type="button"
          onClick={() => void commandBindings.openUrl(`mailto:${SUPPORT_EMAIL}`).catch(() => {})}
          className="font-medium text-primary hover:underline"
        >
          {SUPPORT_EMAIL}
        </button>
      </div>
    </Modal>
  );
}
