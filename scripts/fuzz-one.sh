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
# the longest input that fits the target's format (fuzz/max-len.txt); libFuzzer's own default is 4096
max_len=$(awk -v n="$name" '$1 == n { print $2 }' fuzz/max-len.txt)
[ -n "$max_len" ] || { echo "-- $name has no line in fuzz/max-len.txt"; exit 1; }
# -len_control=0: mutations may reach max_len from the first input on; by default libFuzzer starts
# at the largest seed it keeps and grows a few bytes at a time, too slowly for a short run
if "$f" -max_len="$max_len" -len_control=0 -max_total_time="${FUZZ_SECONDS:-10}" -rss_limit_mb=4096 -artifact_prefix="$work/" \
    "${args[@]}" 2>"$work/log.txt"; then
    echo "-- $name"
else
    echo "-- $name FAILED"
    tail -40 "$work/log.txt"
    exit 1
fi
