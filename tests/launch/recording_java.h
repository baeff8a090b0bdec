#pragma once
// A stand-in for Java that a test or benchmark starts as the game.

namespace zl::test {

// The Java executable: records its arguments (NUL-separated), working directory, standard input
// and process id beside itself, fails with status 3 when a class-path entry is missing, then runs
// game.sh from its folder.
inline const char* const kRecordingJava = R"(#!/bin/sh
here=$(dirname "$0")
echo $$ > "$here/game.pid"
pwd > "$here/cwd"
readlink /proc/self/fd/0 > "$here/stdin"
: > "$here/args"
for a in "$@"; do printf '%s\0' "$a" >> "$here/args"; done
cp=""
prev=""
for a in "$@"; do
  [ "$prev" = "-cp" ] && cp="$a"
  prev="$a"
done
set -f
IFS=:
for entry in $cp; do
  [ -e "$entry" ] || { echo "missing class-path entry: $entry" >&2; exit 3; }
done
unset IFS
. "$here/game.sh"
)";

}  // namespace zl::test
