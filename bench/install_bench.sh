#!/usr/bin/env bash
# install_base from loopback fakes, beside the plain tools, warm page cache:
#   - the Java runtime's unpacking (extract_tar_gz, what the install unpacks a gzip runtime with)
#     against tar -xzf on the same gzip tar archive of about 50 MB and 300 files, same tree.
#     Target: at least 0.9 times tar's throughput.
#   - a whole install through zelto-invoke (that runtime, a pack archive of PACK_BYTES, default
#     256 MiB, an auth mod and a Fabric API jar of 20 MB each, every file checked) and its peak
#     resident memory against the idle zelto-invoke's. Target: at most 32 MiB above idle.
# Best wall time of RUNS runs (default 3). Needs: bsdtar (libarchive-tools), time. Scratch files go
# to $TMPDIR (about 1 GiB).
set -euo pipefail
source "$(dirname "$0")/common.sh"
runs=${RUNS:-3}
pack_bytes=${PACK_BYTES:-268435456}
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-3}

# zelto-invoke is a test program: the tests are configured here, only these targets built.
bench_build --tests files-bench install-server zelto-invoke
bench="$build/bench/files-bench"
invoke="$build/zelto-invoke"
bench_scratch install

echo "preparing inputs in $work ..."
# The runtime: the macOS layout, 300 files of mixed data under Contents/Home/lib, a link, and a
# `java` that does what the Fabric installer leaves behind.
jre="$work/rt/jdk-17.0.9+9-jre/Contents"
mkdir -p "$jre/Home/bin" "$jre/Home/lib" "$jre/MacOS"
"$bench" make-zip "$work/rt.zip" 300 83886080
bsdtar -xf "$work/rt.zip" -C "$jre/Home/lib"
cat >"$jre/Home/bin/java" <<'SCRIPT'
#!/bin/sh
dir="$9/versions/fabric-loader-$7-1.20.1"
mkdir -p "$dir" && printf '{}' >"$dir/fabric-loader-$7-1.20.1.json"
SCRIPT
chmod 755 "$jre/Home/bin/java"
ln -s ../Home/lib/dir0/file0.bin "$jre/MacOS/libjli.dylib"
tar -czf "$work/runtime.tar.gz" -C "$work/rt" .
runtime_bytes=$(stat -c %s "$work/runtime.tar.gz")
runtime_files=$(tar -tzf "$work/runtime.tar.gz" | grep -vc '/$')

# tree_sum DIR: one digest over every entry's path, type, mode, link target and content.
tree_sum() {
  (cd "$1" && find . -printf '%p %y %m %l\n' | sort && find . -type f | sort | xargs sha256sum) | sha256sum
}

results=()
# measure LABEL BYTES PREPARE -- CMD...: best seconds, MB/s over BYTES, and peak RSS of CMD.
measure() {
  best_of "$3" : --rss "${@:5}"
  results+=("$(rate_row 30 "$1" "$2")")
}

fresh='rm -rf "$work/out"; mkdir "$work/out"'
cat "$work/runtime.tar.gz" >/dev/null
measure "extract_tar_gz" "$runtime_bytes" "$fresh" -- "$bench" untar "$work/runtime.tar.gz" "$work/out"
ours_ns=$best_ns
ours_tree=$(tree_sum "$work/out")
measure "tar -xzf" "$runtime_bytes" "$fresh" -- tar -xzf "$work/runtime.tar.gz" -C "$work/out"
tar_ns=$best_ns
tar_tree=$(tree_sum "$work/out")

# The services: the runtime API's redirect and the release beside its checksum, Fabric's lists and
# installer, the mod-data server's pack archive and jars.
srv="$work/srv"
mkdir -p "$srv/v3/binary/latest/17/ga/mac/x64/jre/hotspot/normal" "$srv/release" "$srv/v2/versions/loader" \
  "$srv/maven" "$srv/moddata"
echo "/release/OpenJDK17U-jre.tar.gz" >"$srv/v3/binary/latest/17/ga/mac/x64/jre/hotspot/normal/eclipse.redirect"
ln "$work/runtime.tar.gz" "$srv/release/OpenJDK17U-jre.tar.gz"
echo "$(sha256sum <"$work/runtime.tar.gz" | cut -d' ' -f1)  OpenJDK17U-jre.tar.gz" \
  >"$srv/release/OpenJDK17U-jre.tar.gz.sha256.txt"
echo '[{"loader":{"version":"0.14.21"}}]' >"$srv/v2/versions/loader/1.20.1"
head -c 1000000 /dev/urandom >"$srv/maven/fabric-installer-1.0.0.jar"
sha1sum <"$srv/maven/fabric-installer-1.0.0.jar" | cut -d' ' -f1 >"$srv/maven/fabric-installer-1.0.0.jar.sha1"
"$bench" make-zip "$srv/moddata/pack.zip" 2000 "$pack_bytes"
head -c 20000000 /dev/urandom >"$srv/moddata/zelto-auth.jar"
head -c 20000000 /dev/urandom >"$srv/moddata/fabric-api.jar"
sha() { sha256sum <"$1" | cut -d' ' -f1; }

start_server "$build/bench/install-server" "$srv"
base="http://127.0.0.1:$port"
echo "[{\"version\":\"1.0.0\",\"url\":\"$base/maven/fabric-installer-1.0.0.jar\"}]" >"$srv/v2/versions/installer"
printf '{"adoptiumBase":"%s","fabricMetaBase":"%s","modDataBase":"%s"}' "$base" "$base" "$base" >"$work/settings.json"
args=$(printf '{"manifest":{"version":"1.0","zipUrl":"%s","sha256":"%s","authJarUrl":"%s","authSha256":"%s",
  "authVersion":"1.0","fabricJarUrl":"%s","fabricSha256":"%s","fabricVersion":"0.92.2"},"forceClean":false}' \
  "$base/moddata/pack.zip" "$(sha "$srv/moddata/pack.zip")" "$base/moddata/zelto-auth.jar" \
  "$(sha "$srv/moddata/zelto-auth.jar")" "$base/moddata/fabric-api.jar" "$(sha "$srv/moddata/fabric-api.jar")")
downloaded=$((runtime_bytes + $(stat -c %s "$srv/maven/fabric-installer-1.0.0.jar") + \
  $(stat -c %s "$srv/moddata/pack.zip") + 40000000))

export HOME="$work/home" TMPDIR="$work/tmp"
unset XDG_DATA_HOME
measure "install_base (zelto-invoke)" "$downloaded" 'rm -rf "$work/home" "$work/tmp"' -- \
  "$invoke" --settings "$work/settings.json" install_base "$args"
grep -q '^{"ok":' "$work/stdout" || { echo "the install failed:"; tail -n 1 "$work/stdout"; exit 1; }
install_kb=$peak_kib
idle_kb=$(peak_rss_kib "$invoke" send_report)

echo
echo "runtime archive: $runtime_bytes bytes, $runtime_files files; install: $downloaded bytes downloaded;" \
  "best of $runs runs"
printf '%s\n' "${results[@]}"
printf '%-30s %32s %9.1f MiB\n' "idle zelto-invoke" "" "$(awk -v k="$idle_kb" 'BEGIN { print k / 1024 }')"
[[ "$ours_tree" == "$tar_tree" ]] && echo "unpacked trees: identical" || echo "unpacked trees: DIFFER"
awk -v o="$ours_ns" -v t="$tar_ns" -v ikb="$idle_kb" -v pkb="$install_kb" 'BEGIN {
  ratio = t / o; above = (pkb - ikb) / 1024
  printf "unpacking: %.2f x tar -xzf (target >= 0.90) %s\n", ratio, (ratio >= 0.9 ? "ok" : "MISSED")
  printf "install memory: %.1f MiB above idle (target <= 32) %s\n", above, (above <= 32 ? "ok" : "MISSED")
}'
