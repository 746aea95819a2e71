#!/usr/bin/env bash
# Parse benchmark: the CommonMark parser alone against the whole pipeline, on a generated document.
set -euo pipefail
build=${1:-build}
"$build/vorn-bench-parse" "${VORN_BENCH_MB:-20}"
