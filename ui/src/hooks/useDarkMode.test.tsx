import { act, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { useUiStore } from "@/stores/uiStore";
import { useDarkMode } from "./useDarkMode";

describe("useDarkMode", () => {
  it("follows the dark flag of the current theme and redraws only when it flips", () => {
    let renders = 0;
    const { result } = renderHook(() => {
      renders++;
      return useDarkMode();
    });
    act(() => useUiStore.getState().setTheme("light"));
    expect(result.current.darkMode).toBe(false);
    const before = renders;
    act(() => useUiStore.getState().setTheme("alabaster"));
    expect(renders).toBe(before);
    act(() => useUiStore.getState().setTheme("nord"));
    expect(result.current.darkMode).toBe(true);
    expect(renders).toBe(before + 1);
  });
});
