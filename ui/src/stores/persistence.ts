import { createJSONStorage } from "zustand/middleware";

/** Local storage as the persisted stores see it; undefined when the web view offers none. */
export function persistStorage() {
  return createJSONStorage(() => {
    const storage = window.localStorage;
    if (!storage) throw new Error("no local storage");
    return storage;
  });
}

type FieldKind = "boolean" | "number" | "string[]" | "string|null";

function fits(value: unknown, kind: FieldKind): boolean {
  switch (kind) {
    case "boolean":
      return typeof value === "boolean";
    case "number":
      return typeof value === "number" && Number.isFinite(value);
    case "string[]":
      return Array.isArray(value) && value.every((v) => typeof v === "string");
    case "string|null":
      return value === null || typeof value === "string";
  }
}

/**
 * The persisted fields present in a stored "state", each replacing its default whole.
 * Unknown keys are dropped, and a field of the wrong type keeps its default so that a
 * damaged item cannot break the page.
 */
export function pickPersisted(
  stored: unknown,
  shape: Record<string, FieldKind>,
): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  if (typeof stored !== "object" || stored === null || Array.isArray(stored)) return out;
  const record = stored as Record<string, unknown>;
  for (const [key, kind] of Object.entries(shape)) {
    if (Object.prototype.hasOwnProperty.call(record, key) && fits(record[key], kind)) {
      out[key] = record[key];
    }
  }
  return out;
}
