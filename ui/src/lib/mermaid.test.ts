import { describe, expect, it } from "vitest";
import { scaleWithText } from "./mermaid";

describe("scaleWithText", () => {
  it.each([
    [
      '<svg id="m" width="100%" style="max-width: 480px;" viewBox="0 0 480 200"><g/></svg>',
      '<div class="mermaid-scale" style="width: 30em; max-width: 100%"><svg id="m" width="100%" style="max-width: 100%;" viewBox="0 0 480 200"><g/></svg></div>',
    ],
    [
      '<svg style="background: white; max-width: 123.5px"><text style="max-width: 9px"/></svg>',
      '<div class="mermaid-scale" style="width: 7.71875em; max-width: 100%"><svg style="background: white; max-width: 100%"><text style="max-width: 9px"/></svg></div>',
    ],
    ['<svg width="300" height="100"><rect/></svg>', '<svg width="300" height="100"><rect/></svg>'],
  ])("%s", (svg, expected) => {
    expect(scaleWithText(svg)).toBe(expected);
  });
});
