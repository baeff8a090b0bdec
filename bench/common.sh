# shellcheck shell=bash disable=SC2034,SC2154 # the variables are for and from the sourcing script
# Shared by bench/*.sh, sourced after `set -euo pipefail`: the build, the scratch folder, loopback
# servers and the timing. Sets root (the checkout) and build (build-bench/). The timing helpers run
# a script's $runs and keep their files in $work.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-bench"

# bench_build [--tests] TARGETS...: configures build-bench/ with the benchmarks (and with --tests,
# the tests too) and builds only TARGETS, quietly.
bench_build() {
  local tests=OFF
  if [[ "$1" == --tests ]]; then
    tests=ON
    shift
  fi
  cmake -S "$root" -B "$build" -G Ninja -DZELTO_BUILD_BENCH=ON -DZELTO_BUILD_TESTS=$tests >/dev/null
  cmake --build "$build" --target "$@" >/dev/null
}

# bench_scratch NAME: makes the scratch folder $work in $TMPDIR (else /tmp); at exit the servers
# started with start_server are stopped and the folder removed.
server_pids=()
bench_scratch() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/zl-$1-bench-XXXXXX")
  trap bench_cleanup EXIT
}
bench_cleanup() {
  local pid
  for pid in "${server_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}

# start_server CMD...: starts CMD, a server that prints its port first, in the background and sets
# port once it has (waiting up to 5 s).
start_server() {
  local port_file="$work/port.${#server_pids[@]}"
  "$@" >"$port_file" &
  server_pids+=($!)
  for _ in $(seq 100); do [[ -s "$port_file" ]] && break; sleep 0.05; done
  port=$(head -n 1 "$port_file")
}

# peak_rss_kib CMD...: runs CMD with its output dropped and prints its peak resident memory in KiB
# (GNU time).
peak_rss_kib() {
  /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null
  tail -n 1 "$work/rss"
}

# timed_run [--rss] CMD...: runs CMD once, its output into $work/stdout; sets run_ns to its wall
# time and run_kib to its peak resident memory with --rss (GNU time), else to 0.
timed_run() {
  local gnu_time=() t0 t1
  if [[ "$1" == --rss ]]; then
    gnu_time=(/usr/bin/time -f %M -o "$work/rss")
    shift
  fi
  t0=$(date +%s%N)
  "${gnu_time[@]}" "$@" >"$work/stdout"
  t1=$(date +%s%N)
  run_ns=$((t1 - t0)) run_kib=0
  if ((${#gnu_time[@]})); then run_kib=$(tail -n 1 "$work/rss"); fi
}

# best_of PREPARE CHECK [--rss] CMD...: $runs timed runs of CMD, the shell texts PREPARE before and
# CHECK after each (":" for none; CHECK sees CMD as $*); sets best_ns, the shortest wall time, and
# peak_kib, the largest peak resident memory (0 without --rss).
best_of() {
  local prepare=$1 check=$2 rss=() i
  shift 2
  if [[ "$1" == --rss ]]; then
    rss=(--rss)
    shift
  fi
  best_ns="" peak_kib=0
  for ((i = 0; i < runs; i++)); do
    eval "$prepare"
    timed_run "${rss[@]}" "$@"
    eval "$check"
    ((run_kib > peak_kib)) && peak_kib=$run_kib
    if [[ -z "$best_ns" || $run_ns -lt $best_ns ]]; then best_ns=$run_ns; fi
  done
}

# rate_row WIDTH LABEL BYTES: one result line from best_of: LABEL in WIDTH columns, the best
# seconds, MB/s over BYTES and the peak MiB.
rate_row() {
  awk -v w="$1" -v l="$2" -v b="$3" -v ns="$best_ns" -v kb="$peak_kib" \
    'BEGIN { printf "%-" w "s %8.3f s %9.1f MB/s %9.1f MiB", l, ns / 1e9, b / 1e6 / (ns / 1e9), kb / 1024 }'
}
