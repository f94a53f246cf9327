#!/usr/bin/env bash
# Installs what is missing, builds with sanitizers, runs every test through ctest, then once more in
# a release build, then the thread tests under ThreadSanitizer and a short run of every fuzz target.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh

JOBS=$(nproc)
# one compile more than cores: a compile that waits on the disk leaves its core to another
BUILD_JOBS=$((JOBS + 1))
FUZZ_SECONDS=${FUZZ_SECONDS:-10}
# a compiler cache, when the machine has one, makes rebuilds of other checkouts cheap
LAUNCHER=()
if command -v ccache >/dev/null; then
    LAUNCHER=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# Line tables are all a sanitizer's report needs (file and line of each frame); full debugging
# information costs an eighth more compile time. Set PV_DEBUG_FLAGS=-g for a build to debug in.
DEBUG_FLAGS=("-DCMAKE_CXX_FLAGS_DEBUG=${PV_DEBUG_FLAGS:--g1}" "-DCMAKE_C_FLAGS_DEBUG=${PV_DEBUG_FLAGS:--g1}")
# Each library and each test program compiles as a few joined files: their many files share Qt's
# headers, which otherwise take most of every file's compile. Sixteen files a unit build the sanitizer
# tree on two cores in four fifths of the time eight take.
UNITY=(-DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16)

# The test files of a folder compile joined, so no two of them may declare the same name.
python3 scripts/check-joined-names.py tests

echo "== build (AddressSanitizer + UndefinedBehaviorSanitizer)"
# shared libraries: some 20 test programs, each small instead of each a copy of the whole program;
# the benchmarks build in bench/run.sh's own optimised tree.
# Every file must also compile on its own. This tree joins the files in the reverse order of the
# release tree (and of an install): a file that compiles there only through a name or a header of a
# file joined before it meets that file after it here and fails, at no cost in compile time.
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug "${DEBUG_FLAGS[@]}" -DPV_SANITIZE=address,undefined -DBUILD_SHARED_LIBS=ON -DPV_TESTS=ON -DPV_BENCH=OFF -DPV_UNITY_REVERSED=ON "${UNITY[@]}" "${LAUNCHER[@]}" >/dev/null
cmake --build build-test -j "$BUILD_JOBS"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build-test -j "$JOBS" --output-on-failure

echo "== release build (what users run: optimised, no sanitizers)"
# Faults the sanitizer builds hide (another speed, other inlining, uninstrumented Qt) show here.
# Static libraries as users build them, optimised as ./run.sh builds them (-O2: a fifth less compile
# time than -O3 on two cores); the benchmarks have a tree of their own.
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG" -DPV_TESTS=ON -DPV_BENCH=OFF "${UNITY[@]}" "${LAUNCHER[@]}" >/dev/null
cmake --build build-release -j "$BUILD_JOBS"
# its tests spend a third of their time waiting (timers, peers, workers): two at a time a core
ctest --test-dir build-release -j "$((JOBS * 2))" --output-on-failure

echo "== thread tests (ThreadSanitizer)"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug "${DEBUG_FLAGS[@]}" -DPV_SANITIZE=thread -DPV_TSAN_ONLY=ON -DPV_TESTS=ON -DPV_BENCH=OFF "${UNITY[@]}" "${LAUNCHER[@]}" >/dev/null
cmake --build build-tsan -j "$BUILD_JOBS" --target tsan_tests
# The suppressions name the function of the earlier access too; the longest history keeps its stack
# (with the default, a busy worker's post to the event queue was reported with its stack lost).
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:history_size=7:suppressions=$PWD/tests/tsan.supp" ctest --test-dir build-tsan -j "$JOBS" --output-on-failure

if command -v clang++ >/dev/null; then
    echo "== fuzz targets (${FUZZ_SECONDS}s each)"
    # -O1: sanitizers stay exact while the targets run about ten times as many inputs a second
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1" "-DCMAKE_C_FLAGS_DEBUG=-g -O1" \
        -DPV_FUZZ=ON -DPV_SANITIZE=address,undefined "${UNITY[@]}" "${LAUNCHER[@]}" >/dev/null
    cmake --build build-fuzz -j "$BUILD_JOBS" --target fuzzers
    mkdir -p fuzz-out
    # the targets run side by side, one per core
    export FUZZ_SECONDS
    printf '%s\n' build-fuzz/fuzz/fuzz_* | xargs -P "$JOBS" -n 1 scripts/fuzz-one.sh
fi
echo "== all tests passed"
