#!/usr/bin/env bash
# Whole processes side by side: ortax-cli transform against the plain reference
# (ortax-reference) on bench_transform's picture, each case the best of several runs taken in
# turns, the two outputs compared byte for byte. Prints a Markdown table.
#   bench/side_by_side.sh [BUILD_DIR]        (default build/release; about 1.5 minutes)
# ORTAX_MAX_VECTOR_LEVEL=1 in the environment holds ortax-cli to the four-lane (AVX2) forms.
set -euo pipefail
build=${1:-build/release}
cli=$build/src/cli/ortax-cli
ref=$build/bench/ortax-reference
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# best_of N CMD...: the shortest wall time in microseconds of N runs (bash's own clock, so
# that no extra process is timed).
best_of() {
    local n=$1 best=
    shift
    for ((k = 0; k < n; ++k)); do
        local s=${EPOCHREALTIME/[.,]/}
        "$@" >/dev/null
        local e=${EPOCHREALTIME/[.,]/}
        local us=$((e - s))
        if [[ -z $best || $us -lt $best ]]; then best=$us; fi
    done
    echo "$best"
}

echo "| case | reference (1 core) | ortax-cli (every core) | ratio | same bytes |"
echo "|---|---|---|---|---|"
# name side high step refRuns cliRuns
while read -r name side high step refRuns cliRuns; do
    pic=$dir/p$side.bmp
    [[ -f $pic ]] || "$ref" picture "$side" "$pic"
    o=$((side / 2)),$((side / 2))
    a=$((side * 4 / 5)),$((side / 2))
    method=rough
    [[ $high == 1 ]] && method=high
    refArgs=("$ref" transform "$pic" "$dir/ref.bmp" "$o" "$a" 1 "$high" "$step" 2.5)
    cliArgs=("$cli" transform "$pic" "$dir/cli.bmp" --origin "$o" --axis "$a" --mode distance
        --method "$method" --step "$step" --line-width 2.5)
    tr=$(best_of "$refRuns" taskset -c 0 "${refArgs[@]}")
    tc=$(best_of "$cliRuns" "${cliArgs[@]}")
    tr2=$(best_of 1 taskset -c 0 "${refArgs[@]}")
    tc2=$(best_of "$cliRuns" "${cliArgs[@]}")
    ((tr2 < tr)) && tr=$tr2
    ((tc2 < tc)) && tc=$tc2
    same=no
    cmp -s "$dir/ref.bmp" "$dir/cli.bmp" && same=yes
    awk -v n="$name" -v r="$tr" -v c="$tc" -v s="$same" \
        'BEGIN { printf "| %s | %.1f ms | %.2f ms | %.0f x | %s |\n", n, r / 1000, c / 1000, r / c, s }'
done <<'CASES'
rough_step10_512 512 0 10 2 10
rough_step1_256 256 0 1 2 10
rough_step1_512 512 0 1 1 10
high_128 128 1 10 2 10
high_256 256 1 10 1 10
CASES
