#!/usr/bin/env bash
# The page's unit tests (Vitest); prints the runner's summary and ends with "N passed, N failed".
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root/ui"
if [ ! -d node_modules ] || [ package-lock.json -nt node_modules ]; then
  npm ci --no-audit --no-fund >/dev/null || { echo "npm ci failed"; echo "0 passed, 1 failed"; exit 1; }
fi
out=$(mktemp)
npx vitest run --reporter=default --reporter=json --outputFile.json="$out" 2>&1
rc=$?
if [ -s "$out" ]; then
  node -e 'const r=JSON.parse(require("fs").readFileSync(process.argv[1],"utf8"));console.log(`${r.numPassedTests} passed, ${r.numFailedTests+(r.numRuntimeErrorTests||0)} failed`)' "$out"
else
  echo "0 passed, 1 failed"
fi
rm -f "$out"
exit $rc
