import { memo, useCallback, useEffect, useRef, type ReactNode, type RefObject } from "react";
import { BookMarked, Check, CircleHelp, Info, Keyboard, List, Palette, PanelLeftClose, PanelLeftOpen } from "lucide-react";
import { findHeading } from "@/components/viewer/useReadingNavigation";
import { scrollToElement } from "@/components/viewer/readingNavigation";
import { THEMES, type ThemeRecord } from "@/lib/themes";
import type { TocEntry } from "@/lib/types";
import { cn, formatShortcut } from "@/lib/utils";
import { useUiStore } from "@/stores/uiStore";

export interface SidebarProps {
  toc: TocEntry[];
  /** The viewer's scroll container. */
  contentRef: RefObject<HTMLDivElement | null>;
  currentHeadingId: string | null;
  onShowAbout: () => void;
  onShowShortcuts: () => void;
  onShowFAQ: () => void;
  /** Records the current reading position before a jump. */
  onBeforeNavigate: () => void;
}

const LEVEL_CLASSES: Record<number, string> = {
  1: "pl-3 font-medium text-foreground",
  2: "pl-6 text-foreground",
  3: "pl-9 text-muted-foreground",
  4: "pl-12 text-xs text-muted-foreground",
};
const DEEP_LEVEL_CLASSES = "pl-14 text-xs text-muted-foreground";

/** Jump of a table-of-contents entry; a heading not (yet) in the page records nothing. */
export async function jumpToTocEntry(
  id: string,
  contentRef: RefObject<HTMLDivElement | null>,
  onBeforeNavigate: () => void,
): Promise<void> {
  const element = await findHeading(id);
  const container = contentRef.current;
  if (!element || !container) return;
  try {
    onBeforeNavigate();
  } catch (e) {
    console.error("Error in onBeforeNavigate:", e);
  }
  scrollToElement(container, element);
}

// One entry per heading; a long document has thousands, and only the two whose "current" state
// changes are drawn again as the reader moves on.
const TocButton = memo(function TocButton({ entry, current, onJump }: { entry: TocEntry; current: boolean; onJump: (id: string) => void }) {
  return (
    <button
      type="button"
      title={entry.text}
      data-current={current || undefined}
      onClick={() => onJump(entry.id)}
      className={cn(
        "w-full truncate rounded-md px-3 py-2 text-left text-sm transition-colors hover:bg-accent",
        LEVEL_CLASSES[entry.level] ?? DEEP_LEVEL_CLASSES,
        current && "bg-accent font-medium text-accent-foreground",
      )}
    >
      {entry.text}
    </button>
  );
});

function TableOfContents({ toc, currentHeadingId, onJump }: { toc: TocEntry[]; currentHeadingId: string | null; onJump: (id: string) => void }) {
  return (
    <nav className="flex flex-col gap-0.5" aria-label="Table of contents">
      {toc.map((entry, i) => (
        <TocButton key={`${i}:${entry.id}`} entry={entry} current={entry.id === currentHeadingId} onJump={onJump} />
      ))}
    </nav>
  );
}

function ThemeEntry({ theme, current, onPick }: { theme: ThemeRecord; current: boolean; onPick: () => void }) {
  return (
    <button
      type="button"
      data-theme-id={theme.id}
      onClick={onPick}
      className={cn("flex w-full items-center gap-2 px-3 py-1.5 text-left text-sm hover:bg-accent", current && "bg-accent")}
    >
      <span
        className="h-3 w-3 shrink-0 rounded-full border border-border"
        style={{ backgroundColor: theme.isDark ? "#27272a" : "#ffffff" }}
      />
      <span className="flex-1">{theme.name}</span>
      {current ? <Check className="h-4 w-4 text-primary" /> : null}
    </button>
  );
}

function ThemeFlyout({ theme, setTheme }: { theme: string; setTheme: (id: string) => void }) {
  const group = (title: string, dark: boolean) => (
    <>
      <div className="px-3 py-1.5 text-xs font-medium tracking-wide text-muted-foreground uppercase">{title}</div>
      {THEMES.filter((t) => t.isDark === dark).map((t) => (
        <ThemeEntry key={t.id} theme={t} current={t.id === theme} onPick={() => setTheme(t.id)} />
      ))}
    </>
  );
  return (
    <div
      data-testid="theme-flyout"
      className="invisible absolute bottom-0 left-[calc(100%+0.25rem)] z-50 max-h-[520px] min-w-[180px] overflow-y-auto rounded-lg border border-border bg-popover py-1 opacity-0 shadow-lg transition-[opacity,visibility] duration-150 group-hover:visible group-hover:opacity-100"
    >
      {group("Light", false)}
      <div className="my-1 border-t border-border" />
      {group("Dark", true)}
    </div>
  );
}

interface FooterButtonProps {
  icon: ReactNode;
  label: string;
  hint?: string;
  title: string;
  collapsed: boolean;
  onClick: () => void;
}

function FooterButton({ icon, label, hint, title, collapsed, onClick }: FooterButtonProps) {
  return (
    <button
      type="button"
      title={title}
      aria-label={label}
      onClick={onClick}
      className={cn(
        "flex w-full items-center rounded-md py-2 text-sm text-foreground transition-colors hover:bg-accent [&>svg]:h-5 [&>svg]:w-5 [&>svg]:shrink-0",
        collapsed ? "justify-center" : "gap-3 px-3",
      )}
    >
      {icon}
      {collapsed ? null : (
        <>
          <span>{label}</span>
          {hint ? <span className="ml-auto text-xs text-muted-foreground">{hint}</span> : null}
        </>
      )}
    </button>
  );
}

/** The column left of the document: the mark, the table of contents, themes and help. */
export function Sidebar({ toc, contentRef, currentHeadingId, onShowAbout, onShowShortcuts, onShowFAQ, onBeforeNavigate }: SidebarProps) {
  const sidebarOpen = useUiStore((s) => s.sidebarOpen);
  const toggleSidebar = useUiStore((s) => s.toggleSidebar);
  const theme = useUiStore((s) => s.theme);
  const setTheme = useUiStore((s) => s.setTheme);
  const cycleTheme = useUiStore((s) => s.cycleTheme);
  const collapsed = !sidebarOpen;
  const bodyRef = useRef<HTMLDivElement>(null);

  // The entry being read stays in sight in a long table of contents.
  useEffect(() => {
    const body = bodyRef.current;
    const entry = body?.querySelector<HTMLElement>("nav button[data-current]");
    if (!body || !entry) return;
    const top = entry.getBoundingClientRect().top - body.getBoundingClientRect().top;
    const bottom = top + entry.offsetHeight;
    if (top < 0) body.scrollTop += top;
    else if (bottom > body.clientHeight) body.scrollTop += bottom - body.clientHeight;
  }, [currentHeadingId, collapsed, toc]);

  // The same function on every drawing, so unchanged entries stay as they are.
  const jump = useRef((id: string) => void jumpToTocEntry(id, contentRef, onBeforeNavigate));
  jump.current = (id: string) => void jumpToTocEntry(id, contentRef, onBeforeNavigate);
  const onJump = useCallback((id: string) => jump.current(id), []);
  const collapseHint = formatShortcut("mod+B");

  return (
    <aside
      data-testid="sidebar"
      data-collapsed={collapsed || undefined}
      className={cn(
        "flex shrink-0 flex-col border-r border-border bg-sidebar transition-all duration-200 ease-[cubic-bezier(0.4,0,0.2,1)]",
        collapsed ? "w-16" : "w-60",
      )}
    >
      <div className={cn("flex items-center border-b border-border p-4", collapsed ? "justify-center px-0" : "gap-3")}>
        <div className="flex h-7 w-7 shrink-0 items-center justify-center rounded-lg bg-[#1a1a1a]">
          <BookMarked className="h-5 w-5 -scale-y-100 text-white" />
        </div>
        {collapsed ? null : <span className="font-semibold text-foreground">Vorn</span>}
      </div>

      <div ref={bodyRef} className="min-h-0 flex-1 overflow-y-auto p-2">
        {collapsed ? (
          <button
            type="button"
            title="Show Table of Contents"
            aria-label="Show Table of Contents"
            onClick={toggleSidebar}
            className="flex w-full justify-center rounded-md py-2 text-foreground transition-colors hover:bg-accent"
          >
            <List className="h-5 w-5" />
          </button>
        ) : toc.length === 0 ? (
          <p className="px-3 py-2 text-sm text-muted-foreground">Open a markdown file to see the table of contents</p>
        ) : (
          <TableOfContents toc={toc} currentHeadingId={currentHeadingId} onJump={onJump} />
        )}
      </div>

      <div className="flex shrink-0 flex-col gap-1 border-t border-border p-2">
        <div className="group relative">
          <FooterButton
            icon={<Palette />}
            label="Theme"
            hint={formatShortcut("mod+T")}
            title={`Cycle Theme (${formatShortcut("mod+T")})`}
            collapsed={collapsed}
            onClick={cycleTheme}
          />
          <ThemeFlyout theme={theme} setTheme={setTheme} />
        </div>
        <FooterButton
          icon={<Keyboard />}
          label="Shortcuts"
          hint={formatShortcut("mod+/")}
          title={`Keyboard Shortcuts (${formatShortcut("mod+/")})`}
          collapsed={collapsed}
          onClick={onShowShortcuts}
        />
        <FooterButton
          icon={<CircleHelp />}
          label="FAQ"
          hint={formatShortcut("mod+Shift+/")}
          title={`FAQ (${formatShortcut("mod+Shift+/")})`}
          collapsed={collapsed}
          onClick={onShowFAQ}
        />
        <FooterButton
          icon={<Info />}
          label="About"
          hint={formatShortcut("mod+I")}
          title={`About (${formatShortcut("mod+I")})`}
          collapsed={collapsed}
          onClick={onShowAbout}
        />
        <FooterButton
          icon={collapsed ? <PanelLeftOpen /> : <PanelLeftClose />}
          label={collapsed ? "Expand" : "Collapse"}
          hint={collapseHint}
          title={`${collapsed ? "Expand" : "Collapse"} (${collapseHint})`}
          collapsed={collapsed}
          onClick={toggleSidebar}
        />
      </div>
    </aside>
  );
}
