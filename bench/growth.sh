#!/usr/bin/env bash
# The growth of the transform's time with the picture's side, 256 to 4096 (high precision to
# 2048), on every core, the mean of a few runs per size (one at 4096), with the exponent between each size and the next
# and from 1024 to 4096 (the work grows as side^3). Prints a Markdown table.
#   bench/growth.sh [BUILD_DIR]              (default build/release; about 40 s)
set -euo pipefail
build=${1:-build/release}
"$build/bench/bench_transform" --benchmark_filter='^Growth_' --benchmark_format=csv 2>/dev/null |
    awk -F, '
    /^"Growth_/ {
        split($1, part, "/"); name = part[1]; gsub(/"/, "", name); side = part[2]
        ms = $3
        if ($5 == "ns") ms = $3 / 1e6
        if ($5 == "us") ms = $3 / 1e3
        t[name, side] = ms; names[name] = 1; sides[side] = 1
    }
    END {
        print "| case | 256 | 512 | 1024 | 2048 | 4096 | exponent 1024 -> 4096 |"
        print "|---|---|---|---|---|---|---|"
        n = split("Growth_Rough10 Growth_Rough1 Growth_High", order, " ")
        for (k = 1; k <= n; ++k) {
            name = order[k]
            line = "| " name
            for (s = 256; s <= 4096; s *= 2)
                line = line ((name, s) in t ? sprintf(" | %.1f ms", t[name, s]) : " | -")
            e = "-"
            if ((name, 4096) in t) e = sprintf("%.2f", log(t[name, 4096] / t[name, 1024]) / log(4))
            else if ((name, 2048) in t) e = sprintf("%.2f (1024 -> 2048)", log(t[name, 2048] / t[name, 1024]) / log(2))
            print line " | " e " |"
        }
    }'
