#!/usr/bin/env bash
# Vorn beside a bare WebKitGTK window showing cmark-gfm's HTML of the same generated documents
# (2 KB, 200 KB, 5 MB), interleaved: first screen, busy time, CPU, memory, keyboard scrolling and
# memory across live reloads, each with its ratio. Options go to bench/compare/compare.mjs.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
export VORN_BUILD=$(cd "$build" && pwd)
exec node "$root/bench/compare/compare.mjs" "${@:2}"
