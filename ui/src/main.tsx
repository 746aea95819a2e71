import "./initialTheme";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import App from "@/App";
import { ErrorBoundary } from "@/components/ErrorBoundary";
import { scheduleFontFamilyCheck } from "@/lib/fontFamilies";
import { installPageHandlers } from "@/lib/pageHandlers";
import "./index.css";

installPageHandlers();
scheduleFontFamilyCheck();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <ErrorBoundary>
      <App />
    </ErrorBoundary>
  </StrictMode>,
);
