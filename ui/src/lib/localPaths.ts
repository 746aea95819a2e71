// Addresses written in a document that name files beside it: images and links to other Markdown
// files. They are resolved against the folder of the document's own file, never against the page.

/** The shell's route that answers an image file of the disk by its path. */
export const IMAGE_ROUTE = "vorn://app/__image?path=";

const SCHEME = /^[a-z][a-z0-9+.-]*:/i;

/** Percent-escapes are decoded where they are valid; a lone "%" stays as written. */
function decodeEscapes(text: string): string {
  return text.replace(/(?:%[0-9a-f]{2})+/gi, (run) => {
    try {
      return decodeURIComponent(run);
    } catch {
      return run;
    }
  });
}

/** "/a/./b/../c" → "/a/c"; ".." never climbs above the root (or the start of a relative path). */
function normalise(path: string): string {
  const absolute = path.startsWith("/");
  const out: string[] = [];
  for (const segment of path.split("/")) {
    if (segment === "" || segment === ".") continue;
    if (segment === "..") {
      if (out.length > 0 && out[out.length - 1] !== "..") out.pop();
      else if (!absolute) out.push("..");
      continue;
    }
    out.push(segment);
  }
  const joined = out.join("/");
  return absolute ? "/" + joined : joined || ".";
}

/** The folder of a document path ("" for a bare file name). */
export function folderOf(documentPath: string): string {
  const slash = documentPath.lastIndexOf("/");
  if (slash < 0) return "";
  return slash === 0 ? "/" : documentPath.slice(0, slash);
}

export interface LocalTarget {
  /** The file's path: absolute when the document's path is. */
  path: string;
  /** The fragment after "#", decoded, or null when there is none. */
  fragment: string | null;
}

/**
 * The file an address names, or null when it names none on this machine: remote and other
 * schemes, protocol-relative and pure-fragment addresses, and relative ones of a document whose
 * path is unknown. Relative addresses (`img/a.png`, `./a.png`, `../x.svg`) are taken from the
 * document's folder, absolute ones and `file:` addresses as they are; the query is dropped.
 */
export function resolveLocal(url: string, documentPath: string | null | undefined): LocalTarget | null {
  let rest = url.trim();
  if (rest === "" || rest.startsWith("#") || rest.startsWith("//")) return null;
  if (SCHEME.test(rest)) {
    if (!/^file:/i.test(rest)) return null;
    rest = rest.slice(5);
    if (rest.startsWith("//")) {
      // file://host/path: only this machine's files ("" or "localhost").
      const slash = rest.indexOf("/", 2);
      const host = slash < 0 ? rest.slice(2) : rest.slice(2, slash);
      if (host !== "" && host.toLowerCase() !== "localhost") return null;
      rest = slash < 0 ? "/" : rest.slice(slash);
    }
    if (!rest.startsWith("/")) return null;
  }
  let fragment: string | null = null;
  const hash = rest.indexOf("#");
  if (hash >= 0) {
    fragment = decodeEscapes(rest.slice(hash + 1));
    rest = rest.slice(0, hash);
  }
  const query = rest.indexOf("?");
  if (query >= 0) rest = rest.slice(0, query);
  const decoded = decodeEscapes(rest);
  if (decoded === "") return null;
  if (decoded.startsWith("/")) return { path: normalise(decoded), fragment };
  if (documentPath === null || documentPath === undefined || documentPath === "") return null;
  const folder = folderOf(documentPath);
  return { path: normalise(folder === "" ? decoded : `${folder}/${decoded}`), fragment };
}

/**
 * What an image's `src` becomes in the page: a file of the disk goes through the shell's image
 * route; remote, data and every other address stay exactly as written.
 */
export function imageSource(url: string, documentPath: string | null | undefined): string {
  const target = resolveLocal(url, documentPath);
  return target ? IMAGE_ROUTE + encodeURIComponent(target.path) : url;
}

/** Whether a path names a Markdown file by its extension (any letter case). */
export function isMarkdownPath(path: string): boolean {
  return /\.(md|markdown)$/i.test(path);
}
