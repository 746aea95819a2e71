import { describe, expect, it } from "vitest";

describe("page toolchain", () => {
  it("runs tests in a DOM", () => {
    document.body.innerHTML = "<p>x</p>";
    expect(document.querySelector("p")?.textContent).toBe("x");
  });
});
