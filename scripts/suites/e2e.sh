#!/usr/bin/env bash
# End-to-end tests of the real app: node's test runner over tests/e2e/*.test.mjs. The harness
# starts Xvfb (-displayfd), WebKitWebDriver on a free port and the app itself.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-build}" && pwd)
tap=$(mktemp)
trap 'rm -f "$tap"' EXIT
cd "$root"
VORN_BUILD="$build" node --test --test-concurrency=1 \
  --test-reporter=spec --test-reporter-destination=stdout \
  --test-reporter=tap --test-reporter-destination="$tap" \
  tests/e2e/*.test.mjs
rc=$?
pass=$(grep -E '^# pass ' "$tap" | tail -n 1 | awk '{print $3}')
fail=$(grep -E '^# fail ' "$tap" | tail -n 1 | awk '{print $3}')
pass=${pass:-0}
fail=${fail:-0}
if [ "$rc" -ne 0 ] && [ "$fail" -eq 0 ]; then fail=1; fi
echo "$pass passed, $fail failed"
[ "$rc" -eq 0 ]
