#!/usr/bin/env bash
# Whole-process comparison on generated 1 MB and 8 MB posts: quorvane-convert
# against pandoc, LibreOffice headless and a one-pass read of the file (the
# floor). The commands run in turn (A B C D A B C D ...) so that drift of the
# machine's speed hits them alike; medians of wall time and peak memory are
# printed, with ratios against quorvane-convert.
#
#   bench/rtf/compare.sh [RUNS]      (after building into build/)
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-7}
build=build

need() { # installs a missing comparison tool when allowed; never for ./test
    command -v "$1" >/dev/null && return 0
    if [ "$(id -u)" -eq 0 ]; then
        apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$2" >/dev/null
    else
        echo "note: $1 missing (apt-get install $2); skipped" >&2
    fi
    command -v "$1" >/dev/null
}
[ -x /usr/bin/time ] || need time time
have_pandoc=0; need pandoc pandoc && have_pandoc=1
have_soffice=0; need soffice libreoffice-writer-nogui && have_soffice=1

for t in app/quorvane-convert bench/rtf/rtf-postgen bench/rtf/rtf-onepass; do
    [ -x "$build/$t" ] || { echo "build first: $build/$t is missing" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
profile="file://$work/lo-profile"
"$build/bench/rtf/rtf-postgen" 1 "$work/post1m.rtf"
"$build/bench/rtf/rtf-postgen" 8 "$work/post8m.rtf"
if [ $have_soffice = 1 ]; then # the first start sets up the profile: not measured
    soffice -env:UserInstallation="$profile" --headless --convert-to html --outdir "$work/out" \
        "$work/post1m.rtf" >/dev/null 2>&1 || true
fi

# measure NAME COMMAND...: one run, appends "wall_seconds peak_kb" to $work/NAME
measure() {
    local name=$1; shift
    /usr/bin/time -f "%e %M" -o "$work/t" "$@" >/dev/null 2>"$work/err" \
        || { echo "$name failed:" >&2; cat "$work/err" >&2; exit 1; }
    cat "$work/t" >> "$work/$name"
}
calc() { awk "BEGIN { print $1 }"; }
median() { sort -n | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }

for size in 1m 8m; do
    file="$work/post$size.rtf"
    rm -f "$work"/q "$work"/p "$work"/l "$work"/f
    for ((i = 0; i < runs; i++)); do
        measure q "$build/app/quorvane-convert" "$file"
        [ $have_pandoc = 1 ] && measure p pandoc -f rtf -t html "$file"
        [ $have_soffice = 1 ] && measure l soffice -env:UserInstallation="$profile" --headless \
            --convert-to html --outdir "$work/out" "$file"
        measure f "$build/bench/rtf/rtf-onepass" "$file"
    done
    q=$(cut -d' ' -f1 "$work/q" | median)
    qm=$(cut -d' ' -f2 "$work/q" | median)
    f=$(cut -d' ' -f1 "$work/f" | median)
    echo "post$size.rtf ($(stat -c %s "$file") bytes), $runs runs each, medians:"
    printf '  %-18s %8.3f s  %7.1f MB peak\n' quorvane-convert "$q" "$(calc "$qm / 1024")"
    for pair in "p pandoc" "l libreoffice"; do
        set -- $pair
        [ -s "$work/$1" ] || continue
        t=$(cut -d' ' -f1 "$work/$1" | median)
        m=$(cut -d' ' -f2 "$work/$1" | median)
        printf '  %-18s %8.3f s  %7.1f MB peak   %6.1f x quorvane-convert\n' "$2" "$t" \
            "$(calc "$m / 1024")" "$(calc "$t / $q")"
    done
    printf '  %-18s %8.3f s   quorvane-convert is %.1f x the floor\n' "one pass (floor)" "$f" \
        "$(calc "$q / ($f > 0 ? $f : 0.005)")"
done
