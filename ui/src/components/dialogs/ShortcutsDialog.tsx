import { Fragment } from "react";
import { Keyboard } from "lucide-react";
import { DialogHeader, Modal } from "./Modal";
import { shortcutGroups } from "./shortcuts";

export interface ShortcutsDialogProps {
  isOpen: boolean;
  onClose: () => void;
}

const keyBox = "rounded-md border border-border bg-muted px-2 py-1 text-xs font-medium shadow-sm";

/** The reference card of the keyboard shortcuts. */
export function ShortcutsDialog({ isOpen, onClose }: ShortcutsDialogProps) {
  return (
    <Modal isOpen={isOpen} onClose={onClose} label="Keyboard Shortcuts" panelClassName="max-w-xl max-h-[85vh]">
      <DialogHeader icon={<Keyboard />} title="Keyboard Shortcuts" subtitle="Quick actions to boost your workflow" />
      <div className="flex max-h-[60vh] flex-col gap-6 overflow-y-auto p-6">
        {shortcutGroups.map((group) => (
          <section key={group.category}>
            <h3 className="mb-3 text-xs font-semibold tracking-wide text-muted-foreground uppercase">{group.category}</h3>
            <div className="flex flex-col gap-2">
              {group.items.map((item) => (
                <div key={item.action} data-testid="shortcut-row" className="flex items-center justify-between rounded-lg px-3 py-2 hover:bg-muted/50">
                  <span className="text-sm">{item.action}</span>
                  <span className="flex items-center gap-1">
                    {item.keys.map((k, i) => (
                      <Fragment key={i}>
                        {i > 0 ? <span className="mx-0.5 text-muted-foreground">+</span> : null}
                        <kbd className={keyBox}>{k}</kbd>
                      </Fragment>
                    ))}
                  </span>
                </div>
              ))}
            </div>
          </section>
        ))}
      </div>
      <div className="shrink-0 border-t border-border bg-muted/30 p-4 text-center text-xs text-muted-foreground">
        Press <kbd className={keyBox}>Esc</kbd> to close
      </div>
    </Modal>
  );
}
