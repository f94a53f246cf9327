#!/usr/bin/env bash
# Builds a release tree, runs every benchmark program and ends with one table of all their ratios
# against their baselines and goals.
#
#   bench/run.sh [arguments for every benchmark program]
#   PV_BENCH_ONLY="SearchBench GalleryBench" bench/run.sh    # only these
#   PV_BENCH_CPUS=0-3 bench/run.sh                          # pinned, baselines included, to these cores
#
# Each program prints its own figures and, for the table, RATIO lines (bench/BenchRatio.h's
# PrintRatio, the one format every program uses). A program that fails, prints no ratio, or finds
# that a side did not do the work it was timed for, is listed as FAILED and the script ends with
# status 1; a ratio over its goal is listed as MISSED and counted at the end.
set -uo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh || exit 1
# Only the benchmarks need these: the gallery's baseline tool, real photographs to cut pictures from,
# curl, the multipart upload's baseline, GNU time for the peak memory of baseline programs, and for
# the start benchmark Qt's X11 platform and its baseline viewer.
BENCH_PACKAGES=(libvips-tools plasma-workspace-wallpapers curl time qt6-qpa-plugins feh)
missing=()
for p in "${BENCH_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" || exit 1
fi
LAUNCHER=()
if command -v ccache >/dev/null; then
    LAUNCHER=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# each file compiled on its own, as the benchmarks always were
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DPV_TESTS=OFF -DPV_BENCH=ON -DCMAKE_UNITY_BUILD=OFF "${LAUNCHER[@]}" >/dev/null || exit 1
cmake --build build-bench || exit 1
export QT_QPA_PLATFORM=offscreen

PIN=()
if [ -n "${PV_BENCH_CPUS:-}" ]; then
    PIN=(taskset -c "$PV_BENCH_CPUS")
fi
# The cores of a list such as "0-3,6", one a line.
expand_cores() {
    local part
    local -a parts
    IFS=, read -ra parts <<<"$1"
    for part in "${parts[@]}"; do
        if [[ $part == *-* ]]; then seq "${part%-*}" "${part#*-}"; else echo "$part"; fi
    done
}
# For the start benchmark, the X server and the loop that reads the screen back get a core of their
# own beside the pinned ones, where this script may use one; the programs it starts run on the
# pinned cores. Without a free core all of them share the pinned ones.
START_PIN=()
START_ARGS=()
if [ -n "${PV_BENCH_CPUS:-}" ]; then
    START_ARGS=(--cores "$PV_BENCH_CPUS")
    START_PIN=("${PIN[@]}")
    pinned=" $(expand_cores "$PV_BENCH_CPUS" | tr '\n' ' ')"
    for c in $(expand_cores "$(taskset -pc $$ | sed 's/.*: //')"); do
        if [[ $pinned != *" $c "* ]]; then
            START_PIN=(taskset -c "$c")
            break
        fi
    done
fi
wanted() {
    [ -z "${PV_BENCH_ONLY:-}" ] && return 0
    local name
    for name in $PV_BENCH_ONLY; do
        [ "$name" = "$1" ] && return 0
    done
    return 1
}

# The RATIO lines of a program's output (bench/BenchRatio.h), named after the program; a terminal
# colour code left before one does not hide it.
ratio_rows() {
    sed -n "s/^\(\x1b\[[0-9;]*m\)*RATIO\t/$1\t/p"
}

ratios=$(mktemp)
# Each program's output: shown as it comes through the script's own stdout, and kept here for its
# RATIO lines. The copy goes to a file of its own: a second opening of the script's stdout would
# write at its own offset and overwrite what the first one wrote when the log is a file.
output=$(mktemp)
trap 'rm -f "$ratios" "$output"' EXIT
failed=()
for b in build-bench/bench/bench_*; do
    [ -f "$b" ] && [ -x "$b" ] || continue
    name=$(basename "$b")
    name=${name#bench_}
    wanted "$name" || continue
    echo "== $name"
    before=$(wc -l <"$ratios")
    if [ "$name" = KeyWalkBench ]; then
        # The keys and the clipboard as a desktop has them: an X server with a window manager.
        "${PIN[@]}" scripts/desktop-run.sh "$b" "$@" | tee "$output"
    elif [ "$name" = StartBench ]; then
        # Mapping a window and painting into it need an X server.
        "${START_PIN[@]}" xvfb-run -a -s "-screen 0 1920x1080x24" env QT_QPA_PLATFORM=xcb "$b" "${START_ARGS[@]}" "$@" |
            tee "$output"
    else
        "${PIN[@]}" "$b" "$@" | tee "$output"
    fi
    status=${PIPESTATUS[0]}
    ratio_rows "$name" <"$output" >>"$ratios"
    if [ "$status" -ne 0 ]; then
        failed+=("$name")
        printf '%s\t(the program ended with status %s)\t-\t0\t0\t-\t0\t-\tFAILED\n' "$name" "$status" >>"$ratios"
    elif [ "$(wc -l <"$ratios")" -eq "$before" ]; then
        # A program whose figures the table cannot show fails like one that ended badly.
        failed+=("$name")
        printf '%s\t(no ratio printed)\t-\t0\t0\t-\t0\t-\tFAILED\n' "$name" >>"$ratios"
    fi
done 2>&1

for s in bench/*.sh; do
    [ "$s" = bench/run.sh ] && continue
    wanted "$(basename "$s" .sh)" || continue
    echo "== $s"
    "${PIN[@]}" bash "$s" || failed+=("$s")
done

echo
echo "== ratios against the baselines of the same run${PV_BENCH_CPUS:+ (cores $PV_BENCH_CPUS)}"
awk -F'\t' '
    BEGIN { printf "%-15s %-48s %-30s %10s %10s %-15s %6s %-7s %s\n", "benchmark", "measured", "baseline", "ours",
                   "baseline", "unit", "ratio", "goal", "" }
    { printf "%-15s %-48s %-30s %10s %10s %-15s %6s %-7s %s\n", $1, $2, $3, $4, $5, $6, $7, $8, $9 }
' "$ratios"
missed=$(awk -F'\t' '$9 == "MISSED"' "$ratios" | wc -l)
echo "goals missed: $missed; programs failed: ${#failed[@]}${failed:+ (${failed[*]})}"
((${#failed[@]} == 0))
