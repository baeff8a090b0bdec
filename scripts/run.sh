#!/usr/bin/env bash
# Installs what is missing, builds the launcher in build/ and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DZELTO_WERROR=ON >/dev/null
cmake --build "$root/build" --target zelto-launcher
exec "$root/build/zelto-launcher"
