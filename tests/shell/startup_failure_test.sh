#!/usr/bin/env bash
# A launcher whose configuration cannot be built writes one line on standard error and exits 101
# at once; a window would keep it running until the time-out.
#   startup_failure_test.sh LAUNCHER
set -uo pipefail
launcher=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME=$home timeout 60 "$launcher" >"$home/stdout.txt" 2>"$home/stderr.txt"
status=$?
lines=$(wc -l <"$home/stderr.txt")
echo "exit status $status; standard error:"
cat "$home/stderr.txt"
[[ $status -eq 101 ]] || { echo "FAIL exit status $status, not 101"; exit 1; }
[[ $lines -eq 1 ]] || { echo "FAIL $lines lines on standard error, not 1"; exit 1; }
grep -q '^error while creating the generated configuration: .*not-a-version' "$home/stderr.txt" ||
  { echo "FAIL the line does not say that creating the configuration failed"; exit 1; }
echo PASS
