#!/usr/bin/env bash
# Runs a command with a /tmp of its own: an empty tmpfs in a mount namespace of its own, so the
# fixed folders that the launcher keeps under /tmp are nobody else's while it runs. Where this
# system allows no such namespace, or the command or the current folder lies under /tmp (a fresh
# one would hide it), the command runs as it is, on the shared /tmp.
#   in_private_tmp.sh COMMAND [ARGS...]
#   in_private_tmp.sh --probe [PATH...]   exits 0 when a private /tmp can be made and none of the
#                                         PATHs, which the command will need, lies under /tmp
set -euo pipefail

under_tmp() {
  local path
  path=$(realpath -m -- "$1")
  [[ $path == /tmp || $path == /tmp/* ]]
}

flags=(--mount)
as_caller=()
if [[ $(id -u) -ne 0 ]]; then
  # Without root the mount namespace needs a user namespace in which the caller is root; a second
  # one inside it maps the caller back to their own ids, so the command does not run as root.
  flags+=(--user --map-root-user)
  as_caller=(unshare --user "--map-user=$(id -u)" "--map-group=$(id -g)")
fi

# A temporary folder named under /tmp is made again in the fresh one.
tmpdir=
if [[ -n ${TMPDIR:-} ]] && under_tmp "$TMPDIR"; then tmpdir=$TMPDIR; fi

# In the new namespace: $1 the temporary folder to make ("" for none), then the command.
inside='mount -t tmpfs -o mode=1777 private-tmp /tmp || exit 125
if [ -n "$1" ]; then mkdir -p -- "$1" || exit 125; fi
shift
exec "$@"'

possible() {
  unshare "${flags[@]}" sh -c "$inside" sh "$tmpdir" "${as_caller[@]}" true >/dev/null 2>&1
}

if [[ ${1:-} == --probe ]]; then
  shift
  for path in "$@"; do
    if under_tmp "$path"; then exit 1; fi
  done
  possible
  exit
fi

[[ $# -gt 0 ]] || { echo "usage: $0 COMMAND [ARGS...] | --probe [PATH...]" >&2; exit 2; }
if under_tmp "$1" || under_tmp "$PWD" || ! possible; then exec "$@"; fi
exec unshare "${flags[@]}" sh -c "$inside" sh "$tmpdir" "${as_caller[@]}" "$@"
