#!/bin/sh
# Instructions per operation, composer against bare editor, counted by
# callgrind: steady on a busy machine, where wall times are not.
#
#   instructions.sh BENCH_COMPOSER [SIZE] [KEYS] [REPS]
#
# SIZE is 100k or 1m (default 1m). Prints, per piece of work, millions of
# instructions per key or per run on each side and their ratio.
set -eu
bench=$1
size=${2:-1m}
keys=${3:-20}
reps=${4:-3}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

for side in composer bare; do
    QT_QPA_PLATFORM=offscreen valgrind --tool=callgrind --collect-atstart=no \
        --callgrind-out-file="$out/$side" "$bench" --size "$size" --side "$side" \
        --keys "$keys" --reps "$reps" >"$out/$side.log" 2>&1 || {
        cat "$out/$side.log" >&2
        exit 1
    }
    # Each dump names its work and how many operations it holds.
    part=1
    while [ -f "$out/$side.$part" ]; do
        f=$out/$side.$part
        part=$((part + 1))
        awk -v side="$side" '
            /^desc: Trigger: Client Request: / { work = $5; count = $6 }
            /^totals: / { total = $2 }
            END { if (work != "") printf "%s %s %.3f\n", side, work, total / count / 1e6 }
        ' "$f"
    done
done >"$out/table"

printf '%-12s %14s %14s %8s\n' "work" "composer (M)" "bare (M)" "ratio"
awk '
    { v[$1 " " $2] = $3; if (!($2 in seen)) { seen[$2] = 1; order[n++] = $2 } }
    END {
        for (i = 0; i < n; i++) {
            w = order[i]; c = v["composer " w]; b = v["bare " w]
            printf "%-12s %14.3f %14.3f %8.2f\n", w, c, b, (b > 0 ? c / b : 0)
        }
    }
' "$out/table"
