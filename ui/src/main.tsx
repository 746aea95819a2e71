import "./initialTheme";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import App from "@/App";
import { ErrorBoundary } from "@/components/ErrorBoundary";
import { scheduleFontFamilyCheck } from "@/lib/fontFamilies";
import { installKatexStyles, loadMathFonts } from "@/lib/mathStyles";
import { installPageHandlers } from "@/lib/pageHandlers";
import "./index.css";

installPageHandlers();
// The typesetter's stylesheet before the first style, its fonts once the first frame is up: each
// arrives while little of a document is drawn, so the page is not styled again over a long one.
installKatexStyles();
requestAnimationFrame(() => setTimeout(loadMathFonts, 0));
scheduleFontFamilyCheck();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <ErrorBoundary>
      <App />
    </ErrorBoundary>
  </StrictMode>,
);
