#!/usr/bin/env bash
# Hashing and unpacking side by side with the plain tools on the same files, warm page cache:
#   sha256_file   vs sha256sum and openssl dgst -sha256   on a 1 GiB file
#   SHA-1         vs sha1sum                               on the same file
#   unzip_to_dir  vs bsdtar -xf                            on ~2,000 files, ~200 MB of Deflate data
#   extract_tar_gz vs tar -xzf                             on the same tree as a gzip tar archive
# Targets: hashing keeps up with sha256sum / sha1sum; extract_tar_gz at least 0.9 times tar -xzf.
# Best wall time of RUNS runs (default 3) and the peak resident memory (GNU time).
# Needs: libarchive-tools (bsdtar), time, openssl. Scratch files go to $TMPDIR (about 2 GiB).
set -euo pipefail
source "$(dirname "$0")/common.sh"
runs=${RUNS:-3}

bench_build files-bench
bench="$build/bench/files-bench"
bench_scratch files

echo "preparing inputs in $work ..."
head -c 1073741824 /dev/urandom >"$work/big.bin"
"$bench" make-zip "$work/pack.zip" 2000 335544320
cat "$work/big.bin" "$work/pack.zip" >/dev/null

# measure LABEL BYTES PREPARE_CMD -- CMD...: best seconds, MB/s and peak RSS of CMD over $runs runs.
results=()
measure() {
  best_of "$3" : --rss "${@:5}"
  results+=("$(rate_row 34 "$1" "$2")")
}

big_bytes=$(stat -c %s "$work/big.bin")
zip_bytes=$(stat -c %s "$work/pack.zip")
fresh='rm -rf "$work/out"; mkdir "$work/out"'

measure "sha256_file" "$big_bytes" : -- "$bench" sha256 "$work/big.bin"
measure "sha256sum" "$big_bytes" : -- sha256sum "$work/big.bin"
measure "openssl dgst -sha256" "$big_bytes" : -- openssl dgst -sha256 "$work/big.bin"
measure "SHA-1 (digest_file)" "$big_bytes" : -- "$bench" sha1 "$work/big.bin"
measure "sha1sum" "$big_bytes" : -- sha1sum "$work/big.bin"
measure "unzip_to_dir" "$zip_bytes" "$fresh" -- "$bench" unzip "$work/pack.zip" "$work/out"
ours_tree=$(cd "$work/out" && find . -type f | sort | xargs sha256sum | sha256sum)
measure "bsdtar -xf" "$zip_bytes" "$fresh" -- bsdtar -xf "$work/pack.zip" -C "$work/out"
tool_tree=$(cd "$work/out" && find . -type f | sort | xargs sha256sum | sha256sum)
tar -czf "$work/pack.tar.gz" -C "$work/out" .
tgz_bytes=$(stat -c %s "$work/pack.tar.gz")
measure "extract_tar_gz" "$tgz_bytes" "$fresh" -- "$bench" untar "$work/pack.tar.gz" "$work/out"
untar_tree=$(cd "$work/out" && find . -type f | sort | xargs sha256sum | sha256sum)
measure "tar -xzf" "$tgz_bytes" "$fresh" -- tar -xzf "$work/pack.tar.gz" -C "$work/out"

echo
echo "1 GiB file: $big_bytes bytes; archive: $zip_bytes bytes, $(bsdtar -tf "$work/pack.zip" | wc -l) entries," \
  "$(du -sb "$work/out" | cut -f1) bytes unpacked; best of $runs runs (throughput over the input file)"
printf '%s\n' "${results[@]}"
[[ "$ours_tree" == "$tool_tree" ]] && echo "unpacked ZIP trees: identical" || echo "unpacked ZIP trees: DIFFER"
[[ "$untar_tree" == "$tool_tree" ]] && echo "unpacked tar.gz tree: identical" || echo "unpacked tar.gz tree: DIFFER"
