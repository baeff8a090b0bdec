#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy at the root) over the C++ sources of src/ and tools/, in parallel,
# with the compile commands of a build folder; any finding fails. The tests are left to the
# compiler's warnings and the sanitizer build: they were more than half of the pass. A file that
# passed is not checked again while its preprocessed text, its compile command, .clang-tidy and
# clang-tidy itself are unchanged (keys kept in BUILD/tidy-cache).
#   scripts/tidy.sh BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: scripts/tidy.sh BUILD_DIR}" && pwd)
db="$build/compile_commands.json"
[[ -f "$db" ]] || { echo "no $db: build first"; exit 1; }
tidy=clang-tidy-14
command -v "$tidy" >/dev/null || { echo "$tidy missing"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cache="$build/tidy-cache"
mkdir -p "$cache" "$work/out"

# File, folder and command of each source, NUL-separated. A file built twice (a second
# configuration of the same sources) is checked once.
jq -j --arg root "$root/" '
  [.[] | select(.file | startswith($root + "src/") or startswith($root + "tools/"))]
  | unique_by(.file) | .[] | .file, "\u0000", .directory, "\u0000", .command, "\u0000"' "$db" >"$work/list"

{ "$tidy" --version; cat "$root/.clang-tidy"; } >"$work/common"

check_one() {
  local file=$1 dir=$2 cmd=$3
  local name key out
  name=$(sha256sum <<<"$file" | cut -c1-32)
  # The compile command with its output dropped preprocesses the file: headers are in the text.
  key=$({
    cat "$work/common"
    printf '%s\n' "$cmd"
    (cd "$dir" && eval "$(sed -E 's/ -o [^ ]+//' <<<"$cmd") -E -o -" 2>/dev/null)
  } | sha256sum | cut -c1-64)
  if [[ -f "$cache/$name" && "$(<"$cache/$name")" == "$key" ]]; then
    touch "$work/out/$name.cached"
    return 0
  fi
  out="$work/out/$name"
  if "$tidy" -p "$build" --quiet --warnings-as-errors='*' "$file" >"$out" 2>&1; then
    printf '%s\n' "$key" >"$cache/$name"
    rm -f "$out"
    return 0
  fi
  rm -f "$cache/$name"
  grep -v -e ' warnings\? generated\.$' -e '^Suppressed ' "$out" || true
  return 1
}
export -f check_one
export work cache tidy build

start=$SECONDS
count=$(($(tr -cd '\0' <"$work/list" | wc -c) / 3))
status=0
xargs -0 -a "$work/list" -n 3 -P "$(nproc)" bash -c 'check_one "$@"' _ || status=$?
cached=$(find "$work/out" -name '*.cached' | wc -l)
echo "clang-tidy: $count files ($cached unchanged since a clean pass) in $((SECONDS - start)) s"
if ((status != 0)); then
  echo "FAIL clang-tidy found the problems above"
  exit 1
fi
