#!/usr/bin/env bash
# Start-up time and memory of Vorn beside a bare WebKitGTK window showing the same page.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
page="$root/ui/dist"
[ -f "$page/index.html" ] || page="$root/tests/fixtures/minimal-page"
node "$root/bench/startup/measure.mjs" "$build" "$page" "$root/bench/startup/small.md" "${RUNS:-5}"
