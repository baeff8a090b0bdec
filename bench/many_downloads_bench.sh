#!/usr/bin/env bash
# Many small files one after another, as the launch fetches the asset objects: one downloader
# (download, each file checked against its size and SHA-1) against one `curl -K LIST` process, from
# the same loopback server. The sizes are those of the asset index in the shared fixtures (3,583
# objects, about 620 MB) when it is there, else 3,583 sizes from a fixed pseudo-random spread.
# Target: at least 0.8 times curl's throughput. Best wall time of RUNS runs (default 3).
# Needs: curl. Targets go to $TMPDIR.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-3}
index=${ASSET_INDEX:-$root/../shared/fixtures/gamedir/assets/indexes/5.json}
build="$root/build-bench"

cmake -S "$root" -B "$build" -G Ninja -DZELTO_BUILD_BENCH=ON -DZELTO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target download-bench bulk-server >/dev/null
bench="$build/bench/download-bench"

work=$(mktemp -d "${TMPDIR:-/tmp}/zl-many-bench-XXXXXX")
server_pid=""
cleanup() {
  [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

if [[ -f "$index" ]]; then
  grep -o '"size": *[0-9]*' "$index" | grep -o '[0-9]*$' >"$work/sizes"
else
  awk 'BEGIN { srand(1); for (i = 0; i < 3583; i++) printf "%d\n", exp(log(200) + rand() * (log(4000000) - log(200))) }' \
    >"$work/sizes"
fi

"$build/bench/bulk-server" 0 >"$work/port" &
server_pid=$!
for _ in $(seq 100); do [[ -s "$work/port" ]] && break; sleep 0.05; done
base="http://127.0.0.1:$(head -n 1 "$work/port")"
"$bench" plan "$base" "$work/sizes" "$work/out" >"$work/plan"
awk '{ printf "url = \"%s\"\noutput = \"%s\"\n", $1, $2 }' "$work/plan" >"$work/curl.cfg"
files=$(wc -l <"$work/plan")
bytes=$(awk '{ s += $3 } END { print s }' "$work/plan")

# measure CMD...: sets best_ns, the best wall time over $runs runs into a fresh output folder.
measure() {
  best_ns=""
  for ((i = 0; i < runs; i++)); do
    rm -rf "$work/out"
    local t0 t1
    t0=$(date +%s%N)
    "$@" >/dev/null
    t1=$(date +%s%N)
    if [[ -z "$best_ns" || $((t1 - t0)) -lt $best_ns ]]; then best_ns=$((t1 - t0)); fi
    [[ $(find "$work/out" -type f | wc -l) -eq $files ]] || { echo "missing files: $*" >&2; exit 1; }
  done
}

measure "$bench" many "$work/plan"
ours_ns=$best_ns
measure curl -sS --create-dirs -K "$work/curl.cfg"
curl_ns=$best_ns

awk -v b="$bytes" -v f="$files" -v runs="$runs" -v o="$ours_ns" -v c="$curl_ns" '
  function rate(ns) { return b / 1e6 / (ns / 1e9) }
  BEGIN {
    printf "%d files, %d bytes from 127.0.0.1, best of %d runs\n", f, b, runs
    printf "%-28s %8.3f s %9.1f MB/s %8.0f files/s\n", "download (size + SHA-1)", o / 1e9, rate(o), f / (o / 1e9)
    printf "%-28s %8.3f s %9.1f MB/s %8.0f files/s\n", "curl -K list", c / 1e9, rate(c), f / (c / 1e9)
    ratio = c / o
    printf "throughput: %.2f x curl (target >= 0.80) %s\n", ratio, (ratio >= 0.8 ? "ok" : "MISSED")
  }'
