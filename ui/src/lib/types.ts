// The document model as the native parser hands it over (snake_case keys, exact JSON form).

export interface Frontmatter {
  title: string | null;
  description: string | null;
  author: string | null;
  date: string | null;
  tags: string[] | null;
}

export interface TocEntry {
  id: string;
  text: string;
  level: number;
}

export interface DocumentStats {
  word_count: number;
  char_count: number;
  reading_time_mins: number;
  code_block_count: number;
  heading_count: number;
  paragraph_count: number;
  image_count: number;
  link_count: number;
  table_count: number;
}

export type TableAlignment = "None" | "Left" | "Center" | "Right";

export type AstNode =
  | { type: "Document"; data: { children: AstNode[] } }
  | { type: "Heading"; data: { level: number; id: string; children: AstNode[] } }
  | { type: "Paragraph"; data: { children: AstNode[] } }
  | { type: "Text"; data: { value: string } }
  | { type: "Emphasis"; data: { children: AstNode[] } }
  | { type: "Strong"; data: { children: AstNode[] } }
  | { type: "Strikethrough"; data: { children: AstNode[] } }
  | { type: "CodeBlock"; data: { language: string | null; code: string } }
  | { type: "InlineCode"; data: { value: string } }
  | { type: "Math"; data: { display_mode: boolean; value: string } }
  | { type: "Mermaid"; data: { code: string } }
  | { type: "BlockQuote"; data: { children: AstNode[] } }
  | { type: "List"; data: { ordered: boolean; start: number | null; children: AstNode[] } }
  | { type: "ListItem"; data: { children: AstNode[]; checked: boolean | null } }
  | { type: "Link"; data: { url: string; title: string | null; children: AstNode[] } }
  | { type: "Image"; data: { url: string; alt: string; title: string | null } }
  | { type: "Table"; data: { alignments: TableAlignment[]; children: AstNode[] } }
  | { type: "TableRow"; data: { children: AstNode[] } }
  | { type: "TableCell"; data: { children: AstNode[] } }
  | { type: "ThematicBreak" }
  | { type: "SoftBreak" }
  | { type: "HardBreak" }
  | { type: "Html"; data: { value: string } }
  | { type: "FootnoteReference"; data: { label: string } }
  | { type: "FootnoteDefinition"; data: { label: string; children: AstNode[] } }
  | { type: "Superscript"; data: { children: AstNode[] } };

export type AstNodeType = AstNode["type"];

/** The node of one kind, e.g. `NodeOf<"Heading">`. */
export type NodeOf<K extends AstNodeType> = Extract<AstNode, { type: K }>;

export interface MarkdownDocument {
  frontmatter: Frontmatter | null;
  content: AstNode[];
  toc: TocEntry[];
  stats: DocumentStats;
}

/** One open document of the page. */
export interface DocumentRecord {
  path: string;
  filename: string;
  content: MarkdownDocument | null;
  isLoading: boolean;
  error: string | null;
  scrollPosition: number;
}

/** A reading position the back/forward history can return to. */
export interface HistoryEntry {
  type: "scroll";
  documentPath: string;
  scrollTop: number;
  timestamp: number;
}
