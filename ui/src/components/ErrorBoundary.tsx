import { Component, type ErrorInfo, type ReactNode } from "react";

interface Props {
  children: ReactNode;
}

interface State {
  error: Error | null;
}

export class ErrorBoundary extends Component<Props, State> {
  state: State = { error: null };

  static getDerivedStateFromError(error: unknown): Partial<State> {
    return { error: error instanceof Error ? error : new Error(String(error ?? "")) };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error("Error caught by boundary:", error, info.componentStack);
  }

  render() {
    const { error } = this.state;
    // The failed tree is gone while the error shows, so clearing it mounts the application anew.
    if (!error) return this.props.children;
    return (
      <div className="flex h-screen items-center justify-center bg-background p-8">
        <div className="max-w-lg text-center">
          <h1 className="mb-4 text-2xl font-bold text-destructive">Something went wrong</h1>
          <p className="mb-4 text-muted-foreground">{error.message || "An unexpected error occurred"}</p>
          <button
            type="button"
            onClick={() => this.setState({ error: null })}
            className="rounded-md bg-primary px-4 py-2 text-primary-foreground transition-colors hover:bg-primary/90"
          >
            Try again
          </button>
        </div>
      </div>
    );
  }
}
