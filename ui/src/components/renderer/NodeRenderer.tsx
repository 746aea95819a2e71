import { useMemo, type MouseEvent, type ReactNode } from "react";
import type { AstNode, NodeOf } from "@/lib/types";
import { CodeBlockView } from "@/components/blocks/CodeBlockView";
import { MathView } from "@/components/blocks/MathView";
import { MermaidView } from "@/components/blocks/MermaidView";
import { isBlockHtml, sanitizeHtml } from "./sanitize";
import { jumpToFootnote, jumpToFragment } from "./navigation";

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
  const html = useMemo(() => ({ __html: sanitizeHtml(value) }), [value]);
  return isBlockHtml(value) ? <div dangerouslySetInnerHTML={html} /> : <span dangerouslySetInnerHTML={html} />;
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
        style={{ marginRight: "0.5rem" }}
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
    case "Image": {
      const { url, alt, title } = node.data;
      return <img key={key} src={url} alt={alt} title={title ?? undefined} />;
    }
    case "Table":
      return (
        <table key={key}>
          <tbody>{renderChildren(node.data.children)}</tbody>
        </table>
      );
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
