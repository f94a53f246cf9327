#!/usr/bin/env bash
# Runs one fuzz target for FUZZ_SECONDS on its seeds; prints its log's tail when it finds something.
set -uo pipefail
f=$1
[ -f "$f" ] && [ -x "$f" ] || exit 0
name=$(basename "$f")
name=${name#fuzz_}
seeds="fuzz/corpus/$name"
work="fuzz-out/$name"
mkdir -p "$work"
args=("$work")
[ -d "$seeds" ] && args+=("$seeds")
if "$f" -max_total_time="${FUZZ_SECONDS:-10}" -rss_limit_mb=4096 -artifact_prefix="$work/" "${args[@]}" 2>"$work/log.txt"; then
    echo "-- $name"
else
    echo "-- $name FAILED"
    tail -40 "$work/log.txt"
    exit 1
fi
