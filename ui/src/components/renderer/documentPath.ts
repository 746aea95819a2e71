import { createContext } from "react";

/**
 * The path of the document being drawn, so that addresses in it that name files beside it
 * (images, links to other Markdown files) resolve against its folder. Null when unknown.
 */
export const DocumentPathContext = createContext<string | null>(null);
