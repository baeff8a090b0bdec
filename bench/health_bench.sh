#!/usr/bin/env bash
# check_install_health with a 20 MB auth jar and a 20 MB Fabric API jar, both hashed, beside
# sha256sum on the same two files, warm page cache. It runs on the window's thread, so its time is
# time the window does not answer. Best wall time of RUNS runs (default 7), whole processes both.
set -euo pipefail
source "$(dirname "$0")/common.sh"
runs=${RUNS:-7}

bench_build health-bench
bench="$build/bench/health-bench"
bench_scratch health
mods="$work/home/.local/share/Zelto Launcher/game/mods"
mkdir -p "$mods"
head -c 20000000 /dev/urandom >"$mods/zelto-auth-1.0.jar"
head -c 20000000 /dev/urandom >"$mods/fabric-api-0.92.2.jar"
auth_sha=$(sha256sum "$mods/zelto-auth-1.0.jar" | cut -d' ' -f1)
fabric_sha=$(sha256sum "$mods/fabric-api-0.92.2.jar" | cut -d' ' -f1)
manifest="{\"version\":\"1.0\",\"authJarUrl\":\"a\",\"authSha256\":\"$auth_sha\",\"authVersion\":\"1.0\",
  \"fabricJarUrl\":\"f\",\"fabricSha256\":\"$fabric_sha\",\"fabricVersion\":\"0.92.2\"}"
answer=$(HOME="$work/home" XDG_DATA_HOME= "$bench" "$manifest")
[[ "$answer" == *'"authOk":true,"fabricOk":true'* ]] || { echo "unexpected answer: $answer"; exit 1; }
bytes=$(($(stat -c %s "$mods/zelto-auth-1.0.jar") + $(stat -c %s "$mods/fabric-api-0.92.2.jar")))

HOME="$work/home" XDG_DATA_HOME= best_of : : "$bench" "$manifest"
ours=$best_ns
best_of : : sha256sum "$mods/zelto-auth-1.0.jar" "$mods/fabric-api-0.92.2.jar"
tool=$best_ns
echo "two jars, $bytes bytes; best of $runs runs"
awk -v b="$bytes" -v ns="$ours" 'BEGIN { printf "%-22s %8.1f ms %9.1f MB/s\n", "check_install_health", ns / 1e6, b / 1e6 / (ns / 1e9) }'
awk -v b="$bytes" -v ns="$tool" 'BEGIN { printf "%-22s %8.1f ms %9.1f MB/s\n", "sha256sum", ns / 1e6, b / 1e6 / (ns / 1e9) }'
awk -v a="$ours" -v t="$tool" 'BEGIN { printf "throughput ratio (ours / sha256sum): %.2f (target at least 0.9)\n", t / a }'
