import { describe, expect, it } from "vitest";
import { scopeResetPseudoElements } from "./resetScope";

const RESET = "*,:after,:before,::backdrop{box-sizing:border-box;border:0 solid;margin:0;padding:0}";

describe("scopeResetPseudoElements", () => {
  it("keeps the pseudo-element part of the reset out of the article", () => {
    const css = `@layer base{${RESET}::file-selector-button{box-sizing:border-box}html{line-height:1.5}}`;
    expect(scopeResetPseudoElements([css])[0]).toBe(
      "@layer base{*,::backdrop,:not(.markdown-content *):before,:not(.markdown-content *):after{box-sizing:border-box;border:0 solid;margin:0;padding:0}::file-selector-button{box-sizing:border-box}html{line-height:1.5}}",
    );
  });

  it("finds the rule in any of the stylesheets, whatever the order of its selectors", () => {
    const out = scopeResetPseudoElements([".a{color:red}", ":before,*,::backdrop,:after{box-sizing:border-box;margin:0}"]).join("");
    expect(out).toBe(".a{color:red}*,::backdrop,:not(.markdown-content *):before,:not(.markdown-content *):after{box-sizing:border-box;margin:0}");
  });

  it.each([
    ["no reset rule", ".a{box-sizing:border-box}"],
    ["the rule twice", RESET + RESET],
    ["the rule in two stylesheets", [RESET, RESET]],
    ["another selector list", "*,:after,:before{box-sizing:border-box}"],
  ])("fails the build on %s", (_, css) => {
    expect(() => scopeResetPseudoElements(typeof css === "string" ? [css] : css)).toThrow(/reset rule/);
  });

  it("reads both ways of writing a pseudo-element", () => {
    expect(scopeResetPseudoElements(["*,::after,::before,::backdrop{box-sizing:border-box}"])[0]).toBe(
      "*,::backdrop,:not(.markdown-content *):before,:not(.markdown-content *):after{box-sizing:border-box}",
    );
  });
});
