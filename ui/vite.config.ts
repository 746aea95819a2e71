/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { fileURLToPath } from "node:url";
import { readFileSync } from "node:fs";
import type { Plugin } from "vite";
import { withContentSecurityPolicy } from "./src/lib/contentSecurityPolicy";
import { scopeResetPseudoElements } from "./src/lib/resetScope";

// The theme bootstrap must run inline, before the page's script and stylesheet are loaded,
// so the stored theme is on <html> before the first paint. It lives in its own file so the
// unit tests run exactly the text the page carries.
function inlineThemeBootstrap(): Plugin {
  const file = fileURLToPath(new URL("./src/lib/themeBootstrap.js", import.meta.url));
  return {
    name: "vorn-inline-theme-bootstrap",
    transformIndexHtml: {
      order: "pre",
      handler: (html) => html.replace("<!-- theme-bootstrap -->", `<script>${readFileSync(file, "utf8").trim()}</script>`),
    },
  };
}

// Computed from the finished page, so the digests match the inline scripts it really carries.
function contentSecurityPolicy(): Plugin {
  return {
    name: "vorn-content-security-policy",
    apply: "build",
    transformIndexHtml: { order: "post", handler: (html) => withContentSecurityPolicy(html) },
  };
}
// The finished stylesheet, once the utility framework has written its reset into it.
function scopedReset(): Plugin {
  return {
    name: "vorn-scoped-reset",
    apply: "build",
    generateBundle(_, bundle) {
      const sheets = Object.values(bundle).filter(
        (file) => file.type === "asset" && file.fileName.endsWith(".css") && typeof file.source === "string",
      ) as { source: string }[];
      scopeResetPseudoElements(sheets.map((s) => s.source)).forEach((css, i) => (sheets[i].source = css));
    },
  };
}

// The address of "Full changelog" is a build setting, kept with the updater's in config/.
const updateSettings = JSON.parse(
  readFileSync(fileURLToPath(new URL("../config/updater.json", import.meta.url)), "utf8"),
) as { changelog: string };

export default defineConfig({
  define: { __VORN_CHANGELOG_URL__: JSON.stringify(updateSettings.changelog) },
  // The shell serves the build from vorn://app/, so asset URLs must be absolute.
  base: "/",
  plugins: [inlineThemeBootstrap(), react(), tailwindcss(), contentSecurityPolicy(), scopedReset()],
  resolve: {
    alias: { "@": fileURLToPath(new URL("./src", import.meta.url)) },
  },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // WebKitGTK 2.50 handles modern syntax; the page never runs elsewhere.
    target: "safari16",
    chunkSizeWarningLimit: 4096,
    // The page's policy takes fonts from its own files only: a font inlined as data would be refused.
    assetsInlineLimit: (file) => (/\.(woff2?|ttf|otf)$/.test(file) ? false : undefined),
  },
  // Module workers keep the highlighter's grammars in chunks of their own, each fetched on its
  // first use (a classic worker would inline every one of them into its script).
  worker: { format: "es" },
  test: {
    environment: "happy-dom",
    include: ["src/**/*.test.{ts,tsx}"],
  },
});
