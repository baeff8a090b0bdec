#!/usr/bin/env bash
# Time from process start to the page's load event (the view's load finished), on one virtual
# display, for the launcher and for a bare WebKitGTK window showing a page of the same size.
# RUNS runs of each (default 15), alternating, after two warm-up runs each; prints the medians.
# Needs: xvfb-run, xauth.
set -euo pipefail
source "$(dirname "$0")/common.sh"
runs=${RUNS:-15}

if [[ "${ZELTO_ON_DISPLAY:-}" != 1 ]]; then
  bench_build startup-launcher startup-bare
  export ZELTO_ON_DISPLAY=1
  exec xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1280x800x24" "$0" "$@"
fi

bench_scratch startup
once() { HOME=$work ZELTO_BENCH_T0=$(date +%s%N) "$1"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

launcher="$build/bench/startup-launcher"
bare="$build/bench/startup-bare"
for _ in 1 2; do once "$launcher" >/dev/null; once "$bare" >/dev/null; done
ours=() base=()
for ((i = 0; i < runs; i++)); do
  ours+=("$(once "$launcher")")
  base+=("$(once "$bare")")
done
m_ours=$(printf '%s\n' "${ours[@]}" | median)
m_base=$(printf '%s\n' "${base[@]}" | median)
echo "launcher   ms: ${ours[*]}"
echo "bare view  ms: ${base[*]}"
awk -v a="$m_ours" -v b="$m_base" 'BEGIN {
  printf "median start to load: launcher %.1f ms, bare WebKitGTK window %.1f ms, ratio %.2f (target <= 1.20)\n", a, b, a / b }'
