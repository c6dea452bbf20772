#!/bin/sh
# Whole-process speed of the batch mode against s51, the simulator of Debian's
# sdcc-ucsim package (apt-get install sdcc-ucsim), on the programs of
# bench/programs (crc, alu, timerirq, addloop; their sources and build.sh are
# there). Each program runs from reset to the jump at its _bench_end, whose
# address is in NAME.stop.
#
#   bench/campaign.sh [BUILD_DIR] [ROUNDS]
#
# The rounds are interleaved (every simulator on every program, then the next
# round) so that a change of the machine's load falls on all of them alike.
# Times are the processes' CPU time (user + system, start-up included), which a
# loaded machine disturbs far less than wall time; the medians over the rounds
# are printed with the ratio of each simulator's time to zemo's.
#
# BEFORE_BUILD=dir adds the zemo of another build (before a change) as
# "before". Another simulator can join the campaign: OTHER_NAME=name and
# OTHER_CMD, a command in which {ihx} and {stop} are replaced by the program
# and its stop address; it must end when the program reaches that address.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rounds=${2:-5}
programs="crc alu timerirq addloop"
zemo=$build/bin/zemo
plugin=$build/bin/libctrlcore.so
[ -x "$zemo" ] || { echo "no $zemo: build first" >&2; exit 1; }
command -v s51 >/dev/null || { echo "s51 not found: apt-get install sdcc-ucsim" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time not found: apt-get install time" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
results=$work/results

# Runs one command, checks that it stopped where it should, and appends
# "simulator program seconds" to the results.
measure() {
    sim=$1 name=$2 expect=$3
    shift 3
    /usr/bin/time -f "%U %S" -o "$work/time" "$@" >"$work/out" 2>&1 </dev/null || true
    if ! grep -qi "$expect" "$work/out"; then
        echo "$sim did not reach the end of $name:" >&2
        tail -5 "$work/out" >&2
        exit 1
    fi
    awk -v s="$sim" -v p="$name" '{ printf "%s %s %.4f\n", s, p, $1 + $2 }' "$work/time" >>"$results"
}

for round in $(seq "$rounds"); do
    for name in $programs; do
        ihx=$root/bench/programs/$name.ihx
        stop=$(cat "$root/bench/programs/$name.stop")
        measure zemo "$name" "stopped at $stop" \
            "$zemo" --batch "$ihx" --processor "$plugin" -c "b.s $stop C C" -c run
        if [ -n "$BEFORE_BUILD" ]; then
            measure before "$name" "stopped at $stop" "$BEFORE_BUILD/bin/zemo" --batch "$ihx" \
                --processor "$BEFORE_BUILD/bin/libctrlcore.so" -c "b.s $stop C C" -c run
        fi
        hex=$(printf '%06x' "$stop")
        measure s51 "$name" "Stop at 0x$hex" \
            s51 -t 8052 -b -e "break $stop" -e run -e quit "$ihx"
        if [ -n "$OTHER_CMD" ]; then
            cmd=$(echo "$OTHER_CMD" | sed "s|{ihx}|$ihx|g; s|{stop}|$stop|g")
            measure "${OTHER_NAME:-other}" "$name" "" sh -c "$cmd"
        fi
    done
    echo "round $round of $rounds done" >&2
done

sims="zemo s51${BEFORE_BUILD:+ before}${OTHER_CMD:+ ${OTHER_NAME:-other}}"
awk -v programs="$programs" -v sims="$sims" '
function median(key,   n, i, j, t, v) {
    n = count[key]
    for (i = 1; i <= n; i++) v[i] = times[key, i]
    for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
}
{ key = $1 SUBSEP $2; times[key, ++count[key]] = $3 }
END {
    ns = split(sims, s, " ")
    printf "%-10s %9s", "program", "zemo s"
    for (k = 2; k <= ns; k++) printf " %9s %9s", s[k] " s", s[k] "/zemo"
    printf "\n"
    np = split(programs, p, " ")
    for (i = 1; i <= np; i++) {
        z = median("zemo" SUBSEP p[i])
        printf "%-10s %9.3f", p[i], z
        for (k = 2; k <= ns; k++) { o = median(s[k] SUBSEP p[i]); printf " %9.3f %8.2fx", o, o / z }
        printf "\n"
    }
    printf "(medians of %d rounds, CPU seconds per process, start-up included)\n", count["zemo" SUBSEP p[1]]
}' "$results"
