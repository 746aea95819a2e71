#!/usr/bin/env bash
# Find benchmark: searching the 5 MB generated document in the real app, time to the first
# highlighted match and the longest main-thread task while searching.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
export VORN_BUILD=$(cd "$build" && pwd)
exec node "$root/bench/find/bench-find.mjs" "${@:2}"
