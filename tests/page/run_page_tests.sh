#!/usr/bin/env bash
# The page tests under Node's test runner, in headless Chromium. Exits 77, which CTest reports as
# skipped, where Chromium is missing, and also when a case was skipped or left to do: the run
# passes then, but with less than every case.
set -uo pipefail
[[ -x /usr/bin/chromium ]] || { echo 'chromium missing'; exit 77; }
cd "$(dirname "$0")" || exit
log=$(mktemp)
trap 'rm -f "$log"' EXIT
node --test --test-reporter=tap 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
((status == 0)) || exit "$status"
if grep -q '^# \(skipped\|todo\) [1-9]' "$log"; then
  echo "page test cases not run:"
  grep ' # \(SKIP\|TODO\)' "$log"
  exit 77
fi
