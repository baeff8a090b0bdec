#!/usr/bin/env bash
# The self-update's download and signature check of a signed archive (default 200 MB) from a
# loopback server, against `curl -o` followed by `minisign -V` on the same body and signature: best
# wall time of RUNS runs (default 3), for the prehashed signature (minisign's default) and the
# legacy one (-l), with the peak resident memory of each (GNU time) and of the driver doing nothing
# (its idle size). Targets: at least 0.9 times the tools' throughput; for the prehashed form, a peak
# no more than 16 MiB above idle.
# Needs: curl, minisign, time. Files go to $TMPDIR (about 3 times the size).
set -euo pipefail
source "$(dirname "$0")/common.sh"
runs=${RUNS:-3}
bytes=${BYTES:-200000000}

bench_build update-bench bulk-server
bench="$build/bench/update-bench"
bench_scratch update

start_server "$build/bench/bulk-server" "$bytes"
url="http://127.0.0.1:$port/bulk"

# The archive as served, signed once in each form.
curl -sS -o "$work/archive" "$url"
minisign -G -W -p "$work/key.pub" -s "$work/key.sec" >/dev/null
minisign -S -s "$work/key.sec" -m "$work/archive" -x "$work/prehashed.minisig" >/dev/null
minisign -S -l -s "$work/key.sec" -m "$work/archive" -x "$work/legacy.minisig" >/dev/null
rm "$work/archive"
mkdir "$work/tmp"

# measure CMD...: best_of into a fresh target, with the temporary files in $work/tmp.
measure() { TMPDIR="$work/tmp" best_of 'rm -f "$work/out"' : --rss "$@"; }

# The tools: the download, then the check; the peak is the larger of the two.
tools() {
  local sig=$1
  curl -sS -o "$work/out" "$url"
  /usr/bin/time -f %M -o "$work/rss-verify" minisign -Vq -p "$work/key.pub" -m "$work/out" -x "$sig"
}

idle_kb=$(peak_rss_kib "$bench" idle)
echo "$bytes bytes from 127.0.0.1, best of $runs runs"
for form in prehashed legacy; do
  sig="$work/$form.minisig"
  measure "$bench" fetch "$url" "$work/key.pub" "$sig"
  ours_ns=$best_ns ours_kb=$peak_kib
  export -f tools
  export work url
  measure bash -c 'tools "$0"' "$sig"
  tools_ns=$best_ns
  tools_kb=$(tail -n 1 "$work/rss-verify")
  ((peak_kib > tools_kb)) && tools_kb=$peak_kib
  awk -v b="$bytes" -v form="$form" -v o="$ours_ns" -v t="$tools_ns" -v okb="$ours_kb" -v tkb="$tools_kb" \
    -v ikb="$idle_kb" '
    function rate(ns) { return b / 1e6 / (ns / 1e9) }
    BEGIN {
      printf "%s signature\n", form
      printf "  %-28s %8.3f s %9.1f MB/s %8.1f MiB peak\n", "download_update + verify", o / 1e9, rate(o), okb / 1024
      printf "  %-28s %8.3f s %9.1f MB/s %8.1f MiB peak\n", "curl -o + minisign -V", t / 1e9, rate(t), tkb / 1024
      ratio = t / o; above = (okb - ikb) / 1024
      printf "  throughput: %.2f x the tools (target >= 0.90) %s\n", ratio, (ratio >= 0.9 ? "ok" : "MISSED")
      if (form == "prehashed")
        printf "  memory: %.1f MiB above idle (%.1f MiB; target <= 16) %s\n", above, ikb / 1024, (above <= 16 ? "ok" : "MISSED")
    }'
done
