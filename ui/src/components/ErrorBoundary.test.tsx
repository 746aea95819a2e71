import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ErrorBoundary } from "./ErrorBoundary";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("ErrorBoundary", () => {
  it("shows the fallback text for an error without a message, logs it, and tries again", () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    let fail = true;
    function View() {
      if (fail) throw new Error("");
      return <p>back</p>;
    }
    render(
      <ErrorBoundary>
        <View />
      </ErrorBoundary>,
    );
    expect(screen.getByText("Something went wrong")).toBeTruthy();
    expect(screen.getByText("An unexpected error occurred")).toBeTruthy();
    expect(error.mock.calls.some((c) => c[0] === "Error caught by boundary:")).toBe(true);
    fail = false;
    fireEvent.click(screen.getByText("Try again"));
    expect(screen.getByText("back")).toBeTruthy();
  });
});
