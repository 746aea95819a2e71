/** Build settings put in by the bundler (vite.config.ts). */
declare const __VORN_CHANGELOG_URL__: string;
