#!/usr/bin/env bash
# Installs what is missing, builds, and starts Plumavista (optionally with a picture).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPV_TESTS=OFF -DPV_BENCH=OFF >/dev/null
cmake --build build-run --target plumavista
exec ./build-run/app/plumavista "$@"
