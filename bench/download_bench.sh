#!/usr/bin/env bash
# Downloads against curl from the same loopback server, best wall time of RUNS runs (default 3):
#   download_to_file against `curl -o` for a 1 GiB body, with the peak resident memory of each (GNU
#   time) and of the driver doing nothing (its idle size). Targets: at least 0.9 times curl's
#   throughput; a download's peak no more than 16 MiB above idle.
#   Many small files one after another, as the launch fetches the asset objects: one downloader
#   (each file checked against its size and SHA-1) against one `curl -K LIST` process. The sizes
#   are those of the real asset index in tests/data (3,583 objects, about 620 MB; ASSET_INDEX names
#   another). Target: at least 0.8 times curl.
#   The first launch's asset download over HTTPS: ensure_assets with that index (each distinct hash
#   a generated object of its size, the index rewritten to their hashes) against one
#   `curl -K LIST` process fetching the same objects. Target: at least 0.8 times curl.
# SECTIONS picks the parts (default "large many assets").
# Needs: curl, time, openssl. Targets go to $TMPDIR (1 GiB).
set -euo pipefail
source "$(dirname "$0")/common.sh"
runs=${RUNS:-3}
bytes=${BYTES:-1073741824}
index=${ASSET_INDEX:-$root/tests/data/gamedir/assets/indexes/5.json}
sections=" ${SECTIONS:-large many assets} "

bench_build download-bench bulk-server
bench="$build/bench/download-bench"
bench_scratch download

start_server "$build/bench/bulk-server" "$bytes"
url="http://127.0.0.1:$port/bulk"

# measure CMD...: best_of into a fresh target, which must then hold the whole body.
measure() {
  best_of 'rm -f "$work/out" "$work/out.part"' \
    '[[ $(stat -c %s "$work/out") -eq $bytes ]] || { echo "short download: $*" >&2; exit 1; }' --rss "$@"
}

if [[ "$sections" == *" large "* ]]; then
measure "$bench" fetch "$url" "$work/out"
ours_ns=$best_ns ours_kb=$peak_kib
measure curl -sS -o "$work/out" "$url"
curl_ns=$best_ns curl_kb=$peak_kib
idle_kb=$(peak_rss_kib "$bench" idle)

awk -v b="$bytes" -v runs="$runs" -v o="$ours_ns" -v c="$curl_ns" -v okb="$ours_kb" -v ckb="$curl_kb" -v ikb="$idle_kb" '
  function rate(ns) { return b / 1e6 / (ns / 1e9) }
  BEGIN {
    printf "%d bytes from 127.0.0.1, best of %d runs\n", b, runs
    printf "%-18s %8.3f s %9.1f MB/s %8.1f MiB peak\n", "download_to_file", o / 1e9, rate(o), okb / 1024
    printf "%-18s %8.3f s %9.1f MB/s %8.1f MiB peak\n", "curl -o", c / 1e9, rate(c), ckb / 1024
    printf "%-18s %32s %8.1f MiB peak\n", "idle driver", "", ikb / 1024
    ratio = c / o; above = (okb - ikb) / 1024
    printf "throughput: %.2f x curl (target >= 0.90) %s\n", ratio, (ratio >= 0.9 ? "ok" : "MISSED")
    printf "memory: %.1f MiB above idle (target <= 16) %s\n", above, (above <= 16 ? "ok" : "MISSED")
  }'
fi

grep -o '"size": *[0-9]*' "$index" | grep -o '[0-9]*$' >"$work/sizes"

if [[ "$sections" == *" many "* ]]; then
"$bench" plan "${url%/bulk}" "$work/sizes" "$work/many" >"$work/plan"
awk '{ printf "url = \"%s\"\noutput = \"%s\"\n", $1, $2 }' "$work/plan" >"$work/curl.cfg"
files=$(wc -l <"$work/plan")
many_bytes=$(awk '{ s += $3 } END { print s }' "$work/plan")

# measure_many CMD...: best_of into a fresh folder, which must then hold every file.
measure_many() {
  best_of 'rm -rf "$work/many"' \
    '[[ $(find "$work/many" -type f | wc -l) -eq $files ]] || { echo "missing files: $*" >&2; exit 1; }' "$@"
}

measure_many "$bench" many "$work/plan"
ours_ns=$best_ns
measure_many curl -sS --create-dirs -K "$work/curl.cfg"
curl_ns=$best_ns

echo
awk -v b="$many_bytes" -v f="$files" -v runs="$runs" -v o="$ours_ns" -v c="$curl_ns" '
  function rate(ns) { return b / 1e6 / (ns / 1e9) }
  BEGIN {
    printf "%d files, %d bytes from 127.0.0.1, best of %d runs\n", f, b, runs
    printf "%-28s %8.3f s %9.1f MB/s %8.0f files/s\n", "download (size + SHA-1)", o / 1e9, rate(o), f / (o / 1e9)
    printf "%-28s %8.3f s %9.1f MB/s %8.0f files/s\n", "curl -K list", c / 1e9, rate(c), f / (c / 1e9)
    ratio = c / o
    printf "throughput: %.2f x curl (target >= 0.80) %s\n", ratio, (ratio >= 0.8 ? "ok" : "MISSED")
  }'
fi

if [[ "$sections" == *" assets "* ]]; then
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 1 \
  -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 2>/dev/null
"$bench" asset-plan "$index" "$work/5.json" >"$work/objects"
start_server "$build/bench/bulk-server" 0 --tls "$work/cert.pem" "$work/key.pem" --objects "$work/objects"
base="https://127.0.0.1:$port/"
awk -v base="$base" -v dir="$work/curl-objects" \
  '{ h = substr($1, 1, 2); printf "url = \"%s%s/%s\"\noutput = \"%s/%s/%s\"\n", base, h, $1, dir, h, $1 }' \
  "$work/objects" >"$work/assets.cfg"
objects=$(wc -l <"$work/objects")
entries=$(grep -o '"hash"' "$work/5.json" | wc -l)
object_bytes=$(awk '{ s += $2 } END { print s }' "$work/objects")

# run_assets DIR CMD...: timed_run of CMD, starting from an install directory holding only the
# index; DIR must then hold every object.
run_assets() {
  local dir=$1
  shift
  rm -rf "$work/install" "$work/curl-objects"
  mkdir -p "$work/install/game/assets/indexes"
  cp "$work/5.json" "$work/install/game/assets/indexes/5.json"
  timed_run "$@"
  [[ $(find "$dir" -type f | wc -l) -eq $objects ]] || { echo "missing objects: $*" >&2; exit 1; }
}

# The two alternate, so that a change in the machine's load reaches both alike.
ours_ns="" curl_ns=""
for ((i = 0; i < runs; i++)); do
  run_assets "$work/install/game/assets/objects" "$bench" assets "$work/install" "$base" "$work/cert.pem"
  if [[ -z "$ours_ns" || $run_ns -lt $ours_ns ]]; then ours_ns=$run_ns; fi
  run_assets "$work/curl-objects" curl -sS --create-dirs --cacert "$work/cert.pem" -K "$work/assets.cfg"
  if [[ -z "$curl_ns" || $run_ns -lt $curl_ns ]]; then curl_ns=$run_ns; fi
done

echo
awk -v b="$object_bytes" -v f="$objects" -v e="$entries" -v runs="$runs" -v o="$ours_ns" -v c="$curl_ns" '
  function rate(ns) { return b / 1e6 / (ns / 1e9) }
  BEGIN {
    printf "asset index of %d entries: %d objects, %d bytes from 127.0.0.1 over HTTPS, best of %d runs\n", e, f, b, runs
    printf "%-28s %8.3f s %9.1f MB/s %8.0f files/s\n", "ensure_assets", o / 1e9, rate(o), f / (o / 1e9)
    printf "%-28s %8.3f s %9.1f MB/s %8.0f files/s\n", "curl -K list", c / 1e9, rate(c), f / (c / 1e9)
    ratio = c / o
    printf "throughput: %.2f x curl (target >= 0.80) %s\n", ratio, (ratio >= 0.8 ? "ok" : "MISSED")
  }'
fi
