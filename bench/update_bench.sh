#!/usr/bin/env bash
# The self-update's download and signature check of a signed archive (default 200 MB) from a
# loopback server, against `curl -o` followed by `minisign -V` on the same body and signature: best
# wall time of RUNS runs (default 3), for the prehashed signature (minisign's default) and the
# legacy one (-l), with the peak resident memory of each (GNU time) and of the driver doing nothing
# (its idle size). Targets: at least 0.9 times the tools' throughput; for the prehashed form, a peak
# no more than 16 MiB above idle.
# Needs: curl, minisign, time. Files go to $TMPDIR (about 3 times the size).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-3}
bytes=${BYTES:-200000000}
build="$root/build-bench"

cmake -S "$root" -B "$build" -G Ninja -DZELTO_BUILD_BENCH=ON -DZELTO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target update-bench bulk-server >/dev/null
bench="$build/bench/update-bench"

work=$(mktemp -d "${TMPDIR:-/tmp}/zl-update-bench-XXXXXX")
server_pid=""
cleanup() {
  [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$build/bench/bulk-server" "$bytes" >"$work/port" &
server_pid=$!
for _ in $(seq 100); do [[ -s "$work/port" ]] && break; sleep 0.05; done
url="http://127.0.0.1:$(head -n 1 "$work/port")/bulk"

# The archive as served, signed once in each form.
curl -sS -o "$work/archive" "$url"
minisign -G -W -p "$work/key.pub" -s "$work/key.sec" >/dev/null
minisign -S -s "$work/key.sec" -m "$work/archive" -x "$work/prehashed.minisig" >/dev/null
minisign -S -l -s "$work/key.sec" -m "$work/archive" -x "$work/legacy.minisig" >/dev/null
rm "$work/archive"
mkdir "$work/tmp"

# measure CMD...: sets best_ns (best wall time over $runs runs) and peak_kb (largest peak RSS).
measure() {
  best_ns="" peak_kb=0
  for ((i = 0; i < runs; i++)); do
    rm -f "$work/out"
    local t0 t1 kb
    t0=$(date +%s%N)
    TMPDIR="$work/tmp" /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null
    t1=$(date +%s%N)
    kb=$(tail -n 1 "$work/rss")
    ((kb > peak_kb)) && peak_kb=$kb
    if [[ -z "$best_ns" || $((t1 - t0)) -lt $best_ns ]]; then best_ns=$((t1 - t0)); fi
  done
}

# The tools: the download, then the check; the peak is the larger of the two.
tools() {
  local sig=$1
  curl -sS -o "$work/out" "$url"
  /usr/bin/time -f %M -o "$work/rss-verify" minisign -Vq -p "$work/key.pub" -m "$work/out" -x "$sig"
}

/usr/bin/time -f %M -o "$work/rss" "$bench" idle
idle_kb=$(tail -n 1 "$work/rss")
echo "$bytes bytes from 127.0.0.1, best of $runs runs"
for form in prehashed legacy; do
  sig="$work/$form.minisig"
  measure "$bench" fetch "$url" "$work/key.pub" "$sig"
  ours_ns=$best_ns ours_kb=$peak_kb
  export -f tools
  export work url
  measure bash -c 'tools "$0"' "$sig"
  tools_ns=$best_ns
  tools_kb=$(tail -n 1 "$work/rss-verify")
  ((peak_kb > tools_kb)) && tools_kb=$peak_kb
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
