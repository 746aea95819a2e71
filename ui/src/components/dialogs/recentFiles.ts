// How the recent-files palette shows and filters paths.

/** The last segment after splitting at "/" and "\"; the whole path when that segment is empty. */
export function pathName(path: string): string {
  const parts = path.split(/[/\\]/);
  return parts[parts.length - 1] || path;
}

/** Every segment but the last, joined with "/"; "/" when nothing is left. */
export function pathFolder(path: string): string {
  const parts = path.split(/[/\\]/);
  const folder = parts.slice(0, -1).join("/");
  return folder === "" ? "/" : folder;
}

/** The paths whose name or folder contains the query, in any letter case; all of them for "". */
export function filterRecent(paths: readonly string[], query: string): string[] {
  if (query === "") return [...paths];
  const q = query.toLowerCase();
  return paths.filter((p) => pathName(p).toLowerCase().includes(q) || pathFolder(p).toLowerCase().includes(q));
}
