import { useContext, useMemo, type CSSProperties, type MouseEvent, type ReactNode } from "react";
import type { AstNode, NodeOf, TableAlignment } from "@/lib/types";
import { imageSource } from "@/lib/localPaths";
import { CodeBlockView } from "@/components/blocks/CodeBlockView";
import { MathView } from "@/components/blocks/MathView";
import { MermaidView } from "@/components/blocks/MermaidView";
import { isBlockHtml, sanitizeHtml } from "./sanitize";
import { jumpToFootnote, jumpToFragment } from "./navigation";
import { DocumentPathContext } from "./documentPath";
import { rewriteImageSources } from "./imageSources";

// The document through the view layer, node by node: the reference for the markup that
// ./staticHtml.ts writes as text for the page (a test renders every kind both ways and compares).
// Nodes are drawn by plain functions rather than one component per node. Children are keyed by
// position and kind, so a rerender updates an unchanged position in place.

function childKey(node: AstNode, index: number): string {
  return `${index}:${node?.type}`;
}

export function renderChildren(children: readonly AstNode[]): ReactNode[] {
  const out: ReactNode[] = new Array(children.length);
  for (let i = 0; i < children.length; i++) out[i] = renderNode(children[i], childKey(children[i], i));
  return out;
}

function isBlankParagraph(children: readonly AstNode[]): boolean {
  for (const child of children) {
    if (child.type !== "Text" || child.data.value.trim() !== "") return false;
  }
  return true;
}

function HtmlNode({ value }: { value: string }) {
  const documentPath = useContext(DocumentPathContext);
  const html = useMemo(() => ({ __html: rewriteImageSources(sanitizeHtml(value), documentPath) }), [value, documentPath]);
  return isBlockHtml(value) ? <div dangerouslySetInnerHTML={html} /> : <span dangerouslySetInnerHTML={html} />;
}

/** An image; one that names a file beside the document is fetched through the shell. */
function DocumentImage({ url, alt, title }: NodeOf<"Image">["data"]) {
  const documentPath = useContext(DocumentPathContext);
  return <img src={imageSource(url, documentPath)} alt={alt} title={title ?? undefined} />;
}

const ALIGN: Record<TableAlignment, CSSProperties | undefined> = {
  None: undefined,
  Left: { textAlign: "left" },
  Center: { textAlign: "center" },
  Right: { textAlign: "right" },
};

function renderRow(row: AstNode, key: string, header: boolean, alignments: readonly TableAlignment[]): ReactNode {
  if (row?.type !== "TableRow") return renderNode(row, key);
  const cells = row.data.children;
  const out: ReactNode[] = new Array(cells.length);
  for (let i = 0; i < cells.length; i++) {
    const cell = cells[i];
    const cellKey = childKey(cell, i);
    if (cell?.type !== "TableCell") {
      out[i] = renderNode(cell, cellKey);
      continue;
    }
    const style = ALIGN[alignments[i]] ?? undefined;
    const content = renderChildren(cell.data.children);
    out[i] = header ? (
      <th key={cellKey} style={style}>
        {content}
      </th>
    ) : (
      <td key={cellKey} style={style}>
        {content}
      </td>
    );
  }
  return <tr key={key}>{out}</tr>;
}

// The first row of a table is its header by definition; each column keeps the alignment its
// delimiter row asks for. The box around the table scrolls a table wider than the text column.
function renderTable(node: NodeOf<"Table">, key?: string): ReactNode {
  const { alignments, children } = node.data;
  const [head, ...body] = children;
  return (
    <div key={key} className="table-scroll">
      <table>
        {head !== undefined && <thead>{renderRow(head, childKey(head, 0), true, alignments)}</thead>}
        {body.length > 0 && <tbody>{body.map((row, i) => renderRow(row, childKey(row, i + 1), false, alignments))}</tbody>}
      </table>
    </div>
  );
}

function onFragmentClick(event: MouseEvent<HTMLAnchorElement>, url: string): void {
  event.preventDefault();
  void jumpToFragment(url.slice(1));
}

function onFootnoteClick(event: MouseEvent<HTMLAnchorElement>, label: string): void {
  event.preventDefault();
  void jumpToFootnote(label);
}

function renderLink(node: NodeOf<"Link">, key?: string): ReactNode {
  const { url, title, children } = node.data;
  if (url.startsWith("#")) {
    return (
      <a key={key} href={url} title={title ?? undefined} onClick={(e) => onFragmentClick(e, url)}>
        {renderChildren(children)}
      </a>
    );
  }
  return (
    <a key={key} href={url} title={title ?? undefined} target="_blank" rel="noopener noreferrer">
      {renderChildren(children)}
    </a>
  );
}

function renderListItem(node: NodeOf<"ListItem">, key?: string): ReactNode {
  const { children, checked } = node.data;
  // A lone paragraph is unwrapped: its inline content goes straight into the item.
  const content =
    children.length === 1 && children[0].type === "Paragraph"
      ? renderChildren(children[0].data.children)
      : renderChildren(children);
  if (checked === null || checked === undefined) return <li key={key}>{content}</li>;
  return (
    <li key={key} className="task-list-item">
      <input
        type="checkbox"
        checked={checked}
        readOnly
        onClick={(e) => e.preventDefault()}
        style={{ marginRight: "0.5em" }}
      />
      {content}
    </li>
  );
}

export function renderNode(node: AstNode, key?: string): ReactNode {
  switch (node?.type) {
    case "Document":
      return renderChildren(node.data.children);
    case "Heading": {
      const { level, id, children } = node.data;
      const Tag = `h${Math.min(6, Math.max(1, level))}` as "h1";
      return (
        <Tag key={key} id={id}>
          {renderChildren(children)}
        </Tag>
      );
    }
    case "Paragraph":
      if (isBlankParagraph(node.data.children)) return null;
      return (
        <div key={key} className="paragraph">
          {renderChildren(node.data.children)}
        </div>
      );
    case "Text":
      return node.data.value === "" ? null : node.data.value;
    case "Emphasis":
      return <em key={key}>{renderChildren(node.data.children)}</em>;
    case "Strong":
      return <strong key={key}>{renderChildren(node.data.children)}</strong>;
    case "Strikethrough":
      return <del key={key}>{renderChildren(node.data.children)}</del>;
    case "CodeBlock":
      return <CodeBlockView key={key} language={node.data.language} code={node.data.code} />;
    case "InlineCode":
      return <code key={key}>{node.data.value}</code>;
    case "Math":
      return <MathView key={key} value={node.data.value} displayMode={node.data.display_mode} />;
    case "Mermaid":
      return <MermaidView key={key} code={node.data.code} />;
    case "BlockQuote":
      return <blockquote key={key}>{renderChildren(node.data.children)}</blockquote>;
    case "List": {
      const { ordered, start, children } = node.data;
      const startAttr = start === null || start === undefined ? undefined : start;
      return ordered ? (
        <ol key={key} start={startAttr}>
          {renderChildren(children)}
        </ol>
      ) : (
        // A bullet list carries start 1; the attribute changes nothing visible there.
        <ul key={key} {...(startAttr === undefined ? {} : { start: startAttr })}>
          {renderChildren(children)}
        </ul>
      );
    }
    case "ListItem":
      return renderListItem(node, key);
    case "Link":
      return renderLink(node, key);
    case "Image":
      return <DocumentImage key={key} {...node.data} />;
    case "Table":
      return renderTable(node, key);
    case "TableRow":
      return <tr key={key}>{renderChildren(node.data.children)}</tr>;
    case "TableCell":
      return <td key={key}>{renderChildren(node.data.children)}</td>;
    case "ThematicBreak":
      return <hr key={key} />;
    case "SoftBreak":
      return " ";
    case "HardBreak":
      return <br key={key} />;
    case "Html":
      return <HtmlNode key={key} value={node.data.value} />;
    case "FootnoteReference": {
      const { label } = node.data;
      return (
        <sup key={key}>
          <a href={`#fn-${label}`} onClick={(e) => onFootnoteClick(e, label)}>
            [{label}]
          </a>
        </sup>
      );
    }
    case "FootnoteDefinition": {
      const { label, children } = node.data;
      return (
        <div key={key} id={`fn-${label}`} className="footnote">
          <sup>{label}</sup>
          {renderChildren(children)}
        </div>
      );
    }
    case "Superscript":
      return <sup key={key}>{renderChildren(node.data.children)}</sup>;
    default:
      console.warn("Unknown node type:", (node as { type?: unknown } | null)?.type);
      return null;
  }
}
