#!/usr/bin/env bash
# Installs what is missing, builds the launcher and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLFER_TESTS=OFF
cmake --build build -j "$(nproc)"
exec build/launcher/launcher "$@"
