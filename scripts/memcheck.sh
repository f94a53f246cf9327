#!/usr/bin/env bash
# Runs test programs of a built tree under valgrind's memcheck, each case in a process of its own as
# ctest runs it (a GoogleTest case, or a Qt Test class); any memcheck report or failed case fails
# the run, and a case that skips itself (exit status 77) counts as skipped.
# usage: scripts/memcheck.sh <build folder> [<program> ...]   (default: the programs that read and
# write pictures through Qt's image plugins)
# MEMCHECK_JOBS: how many run side by side (default 2). MEMCHECK_SKIP: a regex of the cases left
# out; by default those that talk to a local server within time limits set for native speed, start
# the program itself again (which valgrind cannot follow through /proc/self/exe) or a program that
# cannot start (valgrind reports that failure otherwise), or index ten thousand pictures.
set -uo pipefail
build=${1:?usage: $0 <build folder> [<program> ...]}
shift
programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=(platform_tests index_tests app_document_qtests organizer_qtests)
jobs=${MEMCHECK_JOBS:-2}
skip=${MEMCHECK_SKIP:-^(Http|QuitOnSignals|MapiSession|OddTreeQTest)}
log=${MEMCHECK_LOG:-$build/memcheck}
mkdir -p "$log"

export QT_QPA_PLATFORM=offscreen
# libjpeg-turbo's SIMD colour conversion works on whole vectors whose last lanes lie in the padding
# of its own rows; memcheck counts the picture's last pixels as built from that padding, though
# their values never depend on it. Its plain C path is exact for memcheck.
export JSIMD_FORCENONE=1
# the tests' own time limits are for native speed
export QTEST_FUNCTION_TIMEOUT=3600000

runs=()
for p in "${programs[@]}"; do
    exe="$build/tests/$p"
    [ -x "$exe" ] || { echo "-- no $exe"; exit 2; }
    if [[ $p == *_qtests ]]; then
        # the program lists its classes when started without one
        names=$("$exe" 2>&1 | sed -n 's/^\([A-Za-z0-9_]*QTest\)$/\1/p')
    else
        names=$("$exe" --gtest_list_tests | awk '/^[^ ]/ { suite = $1 } /^  / { print suite $1 }')
    fi
    for name in $names; do
        [[ $name =~ $skip ]] || runs+=("$p $name")
    done
done

one() {
    local p=$1 name=$2 args
    local out="$p.$name"
    if [[ $p == *_qtests ]]; then args=("$name"); else args=("--gtest_filter=$name"); fi
    valgrind -q --error-exitcode=99 --track-origins=yes --suppressions="$supp" --log-file="$log/$out.vg" \
        "$build/tests/$p" "${args[@]}" >"$log/$out.out" 2>&1
    local rc=$?
    if [ $rc -eq 0 ] && [ ! -s "$log/$out.vg" ]; then
        echo "-- $out: clean"
    elif [ $rc -eq 77 ] && [ ! -s "$log/$out.vg" ]; then
        # 77: the case skipped itself (what this machine lacks is in its output)
        echo "-- $out: skipped, see $log/$out.out"
    else
        echo "-- $out: FAILED (exit $rc), see $log/$out.vg and $log/$out.out"
        return 1
    fi
}
export -f one
supp="$(cd "$(dirname "$0")" && pwd)/memcheck.supp"
export build log supp

echo "== ${#runs[@]} runs"
printf '%s\n' "${runs[@]}" | xargs -P "$jobs" -I{} bash -c 'one {}' | tee "$log/results.txt"
status=${PIPESTATUS[1]}
echo "memcheck: $(grep -c ': clean$' "$log/results.txt") passed, $(grep -c ': FAILED' "$log/results.txt") failed, $(grep -c ': skipped' "$log/results.txt") skipped"
exit "$status"
