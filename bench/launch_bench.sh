#!/usr/bin/env bash
# A launch with everything in place (the real 1.20.1 + Fabric library list, jars of their real
# sizes, native archives holding 1 MiB libraries, the assets marker), from the command to the game's
# start, beside the work no launcher can skip measured in the same run: the two version files read,
# one status call per library, the native archives unpacked with bsdtar. Median of RUNS runs
# (default 25), the recording script as the game. Target: at most 1.5 times the unavoidable work.
# Then the launcher's resident memory while the game writes FLOOD bytes (default 1 GiB, half to
# each stream), once in 99-byte lines and once without a line break. Target: within 16 MiB of idle.
# Needs: libarchive-tools (bsdtar). Scratch files go to $TMPDIR (the lines' log is about FLOOD bytes).
# The game's JNA step uses the machine's fixed JNA folder.
set -euo pipefail
source "$(dirname "$0")/common.sh"
runs=${RUNS:-25}
flood=${FLOOD:-1073741824}

bench_build launch-bench
bench="$build/bench/launch-bench"
bench_scratch launch

"$bench" prepare "$work"
"$bench" launch "$work" "$runs"
"$bench" flood "$work" "$flood" lines
"$bench" flood "$work" "$flood" unbroken
