#!/usr/bin/env bash
# Builds a release tree and runs every benchmark program; each prints its figures and ratios.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
# Only the benchmarks need these: the gallery's baseline tool, real photographs to cut pictures from,
# curl, the multipart upload's baseline, GNU time for the peak memory of baseline programs, and Qt's
# X11 platform for the start benchmark.
BENCH_PACKAGES=(libvips-tools plasma-workspace-wallpapers curl time qt6-qpa-plugins)
missing=()
for p in "${BENCH_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DPV_TESTS=OFF >/dev/null
cmake --build build-bench
export QT_QPA_PLATFORM=offscreen
for b in build-bench/bench/bench_*; do
    [ -f "$b" ] && [ -x "$b" ] || continue
    echo "== $(basename "$b")"
    if [ "$(basename "$b")" = bench_StartBench ]; then
        # Mapping a window and painting into it need an X server.
        xvfb-run -a -s "-screen 0 1920x1080x24" env QT_QPA_PLATFORM=xcb "$b" "$@"
    else
        "$b" "$@"
    fi
done
for s in bench/*.sh; do
    [ "$s" = bench/run.sh ] && continue
    echo "== $s"
    bash "$s"
done
