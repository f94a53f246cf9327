#!/usr/bin/env bash
# Builds a release tree and runs every benchmark program; each prints its figures and ratios.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DPV_TESTS=OFF >/dev/null
cmake --build build-bench
export QT_QPA_PLATFORM=offscreen
for b in build-bench/bench/bench_*; do
    [ -f "$b" ] && [ -x "$b" ] || continue
    echo "== $(basename "$b")"
    "$b" "$@"
done
for s in bench/*.sh; do
    [ "$s" = bench/run.sh ] && continue
    echo "== $s"
    bash "$s"
done
