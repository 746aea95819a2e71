import { beforeEach, describe, expect, it } from "vitest";
import { useNavigationStore } from "./navigationStore";

const at = (scrollTop: number, documentPath = "/a.md") => ({ type: "scroll" as const, documentPath, scrollTop });
const nav = () => useNavigationStore.getState();

beforeEach(() => useNavigationStore.setState({ backStack: [], forwardStack: [] }));

describe("reading history", () => {
  it("keeps the newest 50 entries, stamped", () => {
    for (let i = 1; i <= 51; i++) nav().pushCurrentPosition(at(i));
    expect(nav().backStack).toHaveLength(50);
    expect(nav().backStack[0].scrollTop).toBe(2);
    expect(typeof nav().backStack[0].timestamp).toBe("number");
  });

  it("moves entries between the stacks and empties forward on a new push", () => {
    nav().pushCurrentPosition(at(100));
    nav().pushCurrentPosition(at(200));
    expect(nav().goBack(at(300))).toMatchObject(at(200));
    expect(nav().canGoForward()).toBe(true);
    expect(nav().goForward(at(200))).toMatchObject(at(300));
    expect(nav().backStack.map((e) => e.scrollTop)).toEqual([100, 200]);
    nav().goBack(at(300));
    nav().pushCurrentPosition(at(50));
    expect(nav().forwardStack).toEqual([]);
    expect(nav().canGoForward()).toBe(false);
  });

  it("returns null and changes nothing at either end", () => {
    expect(nav().goBack(at(1))).toBeNull();
    expect(nav().goForward(at(1))).toBeNull();
    expect(nav().backStack).toEqual([]);
    expect(nav().forwardStack).toEqual([]);
    expect(nav().canGoBack()).toBe(false);
  });
});
