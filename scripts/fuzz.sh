#!/usr/bin/env bash
# Builds the fuzzers in build-fuzz/ (clang 14 with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for SECONDS from its corpus: the inputs of fuzz/corpus/,
# those make_corpus writes (build-fuzz/corpus-made/) and what earlier runs found (build-fuzz/corpus/). A crash, a leak, a time-out
# or a broken property fails the run; the input is kept in build-fuzz/crashes/.
#   scripts/fuzz.sh SECONDS
set -euo pipefail
seconds=${1:?usage: scripts/fuzz.sh SECONDS}
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"

build="$root/build-fuzz"
cmake -S "$root" -B "$build" -G Ninja -DZELTO_FUZZ=ON -DZELTO_WERROR=ON -DZELTO_SANITIZE=address,undefined \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build "$build" --target fuzzers

"$build/fuzz/make_corpus" "$root/tests/core/data/url_corpus.txt" "$build/corpus-made"
# The ZIP fuzzer extracts into a private folder under TMPDIR; a crashed run leaves it behind.
rm -rf "$build/tmp"
mkdir -p "$build/tmp" "$build/crashes"
export TMPDIR="$build/tmp"

run_one() {
  local name=$1 corpus="$build/corpus/$1" log="$build/$1.log" inputs runs
  mkdir -p "$corpus"
  local dirs=("$corpus")
  for inputs in "$root/fuzz/corpus/$name" "$build/corpus-made/$name"; do
    if [[ -d "$inputs" ]]; then dirs+=("$inputs"); fi
  done
  # -timeout: one input that takes this long on a busy machine is a hang, not slowness.
  if "$build/fuzz/${name}_fuzzer" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/crashes/$name-" "${dirs[@]}" >"$log" 2>&1; then
    runs=$(awk '/stat::number_of_executed_units/ {print $2}' "$log")
    echo "PASS ${name}_fuzzer: ${runs:-?} inputs in $seconds s"
  else
    echo "FAIL ${name}_fuzzer (log $log):"
    tail -n 40 "$log"
    return 1
  fi
}
export -f run_one
export root build seconds

# One fuzzer per core at a time.
status=0
printf '%s\n' json record url zip form semver | xargs -P "$(nproc)" -I{} bash -c 'run_one "$1"' _ {} || status=$?
rm -rf "$build/tmp"
if ((status != 0)); then
  echo "FAIL fuzzing; the inputs are in $build/crashes/"
  exit 1
fi
