import type { RefObject } from "react";
import type { AstNode, DocumentStats } from "@/lib/types";

export interface DocumentToolbarProps {
  stats: DocumentStats;
  content: AstNode[];
  /** The content element around the rendered article. */
  contentRef: RefObject<HTMLDivElement | null>;
  documentPath?: string;
}

/** Slot for the statistics row and the export menu; draws nothing yet. */
export function DocumentToolbar(_props: DocumentToolbarProps) {
  return null;
}
