#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test.
#   scripts/test.sh             plain build in build/, checked by clang-tidy (scripts/tidy.sh)
#   scripts/test.sh --sanitize  AddressSanitizer + UndefinedBehaviorSanitizer build in build-asan/
#   --no-skips (CI, with either): a skipped test fails the run, listed with its reason. Without
#   it a test that needs what this machine lacks (a display server, namespaces) stays skipped.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sanitize=no
no_skips=no
for arg in "$@"; do
  case "$arg" in
    --sanitize) sanitize=yes ;;
    --no-skips) no_skips=yes ;;
    *)
      echo "usage: scripts/test.sh [--sanitize] [--no-skips]" >&2
      exit 2
      ;;
  esac
done
"$root/scripts/deps.sh"

# The page tests' npm packages, pinned by their lock file.
page_tests="$root/tests/page"
if [[ ! -d "$page_tests/node_modules" || "$page_tests/package-lock.json" -nt "$page_tests/node_modules" ]]; then
  (cd "$page_tests" && npm ci --no-audit --no-fund)
fi

build="$root/build"
# Debug information as line tables only: backtraces and sanitizer reports keep their files and
# lines, and the build takes about a third less time.
extra=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
tidy=yes
if [[ "$sanitize" == yes ]]; then
  build="$root/build-asan"
  # The same sources as the plain build, which clang-tidy has checked.
  tidy=no
  extra=(-DZELTO_SANITIZE=address,undefined -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1)
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi
cmake -S "$root" -B "$build" -G Ninja -DZELTO_WERROR=ON "${extra[@]}" >/dev/null
cmake --build "$build"
if [[ "$tidy" == yes ]]; then
  "$root/scripts/tidy.sh" "$build"
fi
jobs=$(nproc)
report="$build/ctest-report.xml"
rm -f "$report"
status=0
ctest --test-dir "$build" --output-on-failure -j "$jobs" --output-junit "$report" || status=$?
if [[ "$no_skips" == yes ]]; then
  node "$root/scripts/skipped_tests.mjs" "$report" || status=$((status == 0 ? 1 : status))
fi
exit "$status"
