#!/usr/bin/env bash
# Builds the page (ui/ -> ui/dist). Installs the page's packages first when node_modules is
# missing or older than the lockfile, so a clean clone builds without a manual step.
set -euo pipefail
ui=$1
stamp=$2
cd "$ui"
if [ ! -d node_modules ] || [ package-lock.json -nt node_modules ]; then
  npm ci --no-audit --no-fund
  touch node_modules
fi
npm run build
touch "$stamp"
