#!/bin/sh
# The executor benchmarks of two builds (before and after a change) in
# interleaved rounds, with the median instructions per second of each and
# their ratio.
#   bench/compare_core.sh BEFORE_BUILD AFTER_BUILD [ROUNDS] [FILTER]
set -e
before=$1/bench/core_benchmark
after=$2/bench/core_benchmark
rounds=${3:-5}
filter=${4:-BM_Plain|BM_Timer0|BM_Guarded|BM_OpcodeGroup}
[ -x "$before" ] && [ -x "$after" ] || { echo "usage: $0 BEFORE_BUILD AFTER_BUILD [ROUNDS] [FILTER]" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for round in $(seq "$rounds"); do
    for side in before after; do
        eval bin=\$$side
        "$bin" --benchmark_filter="$filter" --benchmark_format=csv 2>/dev/null |
            awk -F, -v side="$side" 'NR > 1 { gsub(/"/, ""); name = $8 != "" ? $1 "/" $8 : $1; print side, name, $NF }' >>"$work/rates"
    done
done
awk '
function median(key,   n, i, j, t, v) {
    n = count[key]
    for (i = 1; i <= n; i++) v[i] = rate[key, i]
    for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
}
{ key = $1 SUBSEP $2; rate[key, ++count[key]] = $3; if (!($2 in seen)) { seen[$2] = 1; order[++names] = $2 } }
END {
    printf "%-32s %14s %14s %7s\n", "benchmark", "before M/s", "after M/s", "ratio"
    for (i = 1; i <= names; i++) {
        b = median("before" SUBSEP order[i]); a = median("after" SUBSEP order[i])
        printf "%-32s %14.1f %14.1f %6.2fx\n", order[i], b / 1e6, a / 1e6, a / b
    }
}' "$work/rates"
