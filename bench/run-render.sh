#!/usr/bin/env bash
# Render benchmark: time from launching Vorn with a 200 KB and a 5 MB generated document to the
# document shown, completely rendered and idle, and the longest frame gap while it fills in.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
export VORN_BUILD=$(cd "$build" && pwd)
exec node "$root/bench/render/bench-render.mjs" "${@:2}"
