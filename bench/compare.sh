#!/usr/bin/env bash
# Whole-process cost of snakes and landscape against their floors: programs
# that make the very same SDL calls, replayed from a recorded run, and compute
# nothing else. Runs in a private Xvfb at 1920 x 1080, interleaves the runs,
# and prints the median wall time, CPU time (user + system) and peak resident
# memory of each, with the ratio program / floor.
#   bench/compare.sh [ROUNDS]      (default 11)
# Run by sh (as in "sh compare.sh"), the script starts again under bash.
[ -n "${BASH_VERSION:-}" ] || exec bash "$0" "$@"
set -euo pipefail
# shellcheck source=scripts/setup.sh
source "$(dirname "$(realpath "$0")")/../scripts/setup.sh"
usage() { echo "usage: $0 [ROUNDS]   (a positive number of rounds, 11 by default)"; }
[ $# -le 1 ] || { usage >&2; exit 2; }
rounds=11
if [ $# -eq 1 ]; then
    case "$1" in
        -h | --help) usage; exit 0 ;;
        "" | 0* | *[!0-9]*) usage >&2; exit 2 ;;
    esac
    rounds=$1
fi

ensure_needs build bench
build=$(preset_dir bench)
build_preset bench sdl_layer || exit 1
link_layer "$build"

# The private Xvfb, whatever display the user's session has.
unset WAYLAND_DISPLAY
start_xvfb 1920x1080
export SDL_VIDEODRIVER=x11
make_scratch_dir
work=$scratch
export XDG_RUNTIME_DIR=$work
mkdir -p "$work/runs"

# Record what each program calls in this very X server, then build its floor.
for program in snakes landscape; do
    rm -f "$build/bench/$program.trace"
    run_job env LD_PRELOAD="$layer" LAYER_TRACE="$build/bench/$program.trace" LAYER_NO_DELAY=1 \
        "$build/$program/$program" >/dev/null 2>"$work/said" ||
        { echo "$program failed while its calls were recorded; it said: $(cat "$work/said")" >&2; exit 1; }
done
if ! cmp -s "$build/bench/snakes.trace" "$project_root/tests/golden/snakes-1920x1080.trace"; then
    echo "warning: snakes made other calls here than in its golden trace" >&2
fi
run_job cmake --build "$build" --target floor_snakes floor_landscape >"$work/floors.log" 2>&1 ||
    { echo "The floor programs did not build:" >&2; tail -n 40 "$work/floors.log" >&2; exit 1; }

# One measured run: wall seconds, CPU seconds, peak KiB.
measure() {
    local name=$1 status=0
    shift
    run_job /usr/bin/time -f "%e %U %S %M" -o "$work/one" "$@" >/dev/null 2>"$work/said" || status=$?
    if [ $status -ne 0 ]; then
        echo "$name failed in round $round with status $status; it said: $(cat "$work/said")" >&2
        exit 1
    fi
    awk '{ printf "%s %.3f %d\n", $1, $2 + $3, $4 }' "$work/one" >>"$work/runs/$name"
}
echo "Running $rounds interleaved rounds..."
for round in $(seq "$rounds"); do
    measure snakes "$build/snakes/snakes"
    measure floor_snakes "$build/bench/floor_snakes"
    measure landscape "$build/landscape/landscape"
    measure floor_landscape "$build/bench/floor_landscape"
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
column_median() { awk -v c="$2" '{ print $c }' "$work/runs/$1" | median; }
printf '\n%-16s %6s %12s %12s\n' "" "wall (s)" "CPU (s)" "peak (MiB)"
for program in snakes landscape; do
    for name in "$program" "floor_$program"; do
        printf '%-16s %6.3f %12.3f %12.1f\n' "$name" "$(column_median "$name" 1)" "$(column_median "$name" 2)" \
            "$(awk -v k="$(column_median "$name" 3)" 'BEGIN { print k / 1024 }')"
    done
    awk -v a="$(column_median "$program" 1)" -v b="$(column_median "floor_$program" 1)" \
        -v c="$(column_median "$program" 2)" -v d="$(column_median "floor_$program" 2)" \
        -v e="$(column_median "$program" 3)" -v f="$(column_median "floor_$program" 3)" \
        -v p="$program" 'BEGIN { printf "%-16s %6.3f %12.3f %12.3f   (ratio to floor)\n\n", p, a / b, c / d, e / f }'
done
echo "Medians of $rounds interleaved runs each."
