#!/usr/bin/env bash
# Runs a command in a network namespace of its own (only a loopback interface, which the command
# brings up), so a fake server can take a fixed port that nobody else can hold. Exits 77, which
# CTest reports as skipped, where this system allows no such namespace.
#   in_private_network.sh COMMAND [ARGS...]
set -euo pipefail
flags=(--net)
# Without root the namespace needs a user namespace of its own, in which the caller is root.
[[ $(id -u) -eq 0 ]] || flags+=(--map-root-user)
unshare "${flags[@]}" true 2>/dev/null || { echo "no private network namespace: skipped"; exit 77; }
exec unshare "${flags[@]}" "$@"
