#!/usr/bin/env bash
# Builds the project and runs every check, headless: the programs run with
# SDL's offscreen driver, in private Xvfb servers and in private Wayland
# compositors. Each gate is a CTest test of tests/gates/CMakeLists.txt;
# CTest runs them side by side, prints a line for each with its time and
# the end of a failed one's log, stops at the first failure, and ends with
# its own summary. What a gate could not prove here (an architecture whose
# packages the archive lacks) is a skip, named with its reason.
#
#   ./test.sh           every gate on the machine's own release: the suite
#                       under gcc, clang -O0 and the sanitizers, the golden
#                       animations under gcc -O0 and gcc and clang -O3
#                       -march=native, and on each other architecture; the
#                       scripts' own checks; the Debian package, built by
#                       sbuild, checked by lintian and tested by autopkgtest
#   ./test.sh --quick   the suite under gcc only
#   ./test.sh --arches  the golden animations on other architectures only
#   ./test.sh --package the Debian package only
#   ./test.sh --releases [RELEASE...]
#                       every gate on the other Debian releases (or those
#                       named: bookworm, trixie, testing), each in a fresh
#                       root of that release, and their packages
# First it installs what the gates need. The gates themselves change nothing
# of the machine's package system: as root they run where it is read-only.
# With CI=true every build treats warnings as errors. Ctrl-C stops it at once.
# Run by sh (as in "sh test.sh"), the script starts again under bash.
[ -n "${BASH_VERSION:-}" ] || exec bash "$0" "$@"
set -euo pipefail
# shellcheck source=scripts/setup.sh
source "$(dirname "$(realpath "$0")")/scripts/setup.sh"

usage() { echo "usage: $0 [--quick | --arches | --package | --releases [bookworm | trixie | testing]...]"; }
mode=all
releases=()
case "${1:-}" in
    "") ;;
    --quick) mode=quick ;;
    --arches) mode=arches ;;
    --package) mode=package ;;
    --releases) mode=releases; releases=("${@:2}") ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; echo "$0: unknown option \"$1\"" >&2; exit 2 ;;
esac
if [ $mode != releases ] && [ $# -gt 1 ]; then
    usage >&2
    echo "$0: \"$2\" is not an argument of $1" >&2
    exit 2
fi
if unknown=$(unknown_release "${releases[@]}"); then
    usage >&2
    echo "$0: unknown release \"$unknown\"" >&2
    exit 2
fi

# What every gate of this run needs is installed first, with the terminal.
needs=(build gates)
case $mode in
    quick) needs+=(quick) ;;
    arches) needs+=(arches) ;;
    package) needs+=(package) ;;
    releases) needs+=(package releases) ;;
    all) needs+=(quick test arches package) ;;
esac
if [ $mode = all ] || [ $mode = arches ]; then
    for arch in $(architectures); do
        needs+=("arch-$arch")
    done
fi
[ "$(id -u)" -eq 0 ] || [ $mode = quick ] || [ $mode = arches ] || needs+=(roots-user)
ensure_needs "${needs[@]}"

# The tests start their own X servers; a desktop's display is not used.
unset DISPLAY WAYLAND_DISPLAY
# Every scratch folder of the gates lives in one folder of this run's. The
# Wayland tests, run as root, run their compositors as nobody, in folders in
# here that nobody must be able to reach.
make_scratch_dir
chmod 711 "$scratch"
export TMPDIR=$scratch TEST_TMPDIR=$scratch
# Each build uses every core, and each suite runs twice as many tests at
# once; the gates run side by side, one for every four cores and at least
# two, as much of a gate's time goes in waiting (for apt, for the programs'
# own seconds).
CMAKE_BUILD_PARALLEL_LEVEL=$(nproc)
CTEST_PARALLEL_LEVEL=$(( $(nproc) * 2 ))
export CMAKE_BUILD_PARALLEL_LEVEL CTEST_PARALLEL_LEVEL
side_by_side=$(( $(nproc) / 4 > 2 ? $(nproc) / 4 : 2 ))
# The gates' logs, kept after the run.
logs=$project_root/build-logs
writable_dir "$logs"

gates=$scratch/gates
run_job cmake -S "$project_root/tests/gates" -B "$gates" -DLOGS="$logs" -DOWN_RELEASE="$own_release" \
    >"$scratch/configure.log" 2>&1 || { cat "$scratch/configure.log" >&2; exit 1; }
select=(-L "^$mode\$")
if [ ${#releases[@]} -gt 0 ]; then
    select+=(-R "\.($(IFS='|'; echo "${releases[*]}"))\$")
fi

# The machine's packages as they are before the gates, to say afterwards
# what others changed meanwhile: the gates cannot.
before=
! have_debian_packages || before=$(installed_state)
package_system_read_only
status=0
run_stopping_job env -C "$gates" "${read_only[@]}" ctest "${select[@]}" --no-tests=error -j "$side_by_side" \
    --no-label-summary --output-on-failure --stop-on-failure --test-output-size-failed 8192 --test-output-truncation head \
    --output-log "$scratch/ctest.log" || status=$?

# What each gate that ran could not prove, from its log: a skipped gate's
# reason, and what a release's gates could not prove in its root; what
# another program changed meanwhile; then CTest's summary again, last.
said=$(
    while IFS= read -r gate; do
        sed -n "s/^not proven here: /$gate: not proven here: /p" "$logs/$gate.log" 2>/dev/null || true
    done < <(sed -n 's/^ *[0-9]*\/[0-9]* Test *#[0-9]*: \([^ ]*\) .*/\1/p' "$scratch/ctest.log")
    if [ -n "$before" ]; then
        changed=$(state_changes "$before" installed_state)
        [ -z "$changed" ] ||
            echo "Meanwhile another program changed the machine's packages: $(paste -sd ',' <<<"$changed" | sed 's/,/, /g')."
    fi
)
if [ -n "$said" ]; then
    printf '\n%s\n' "$said"
    grep -E '^[0-9]+% tests passed' "$scratch/ctest.log" | tail -n 1 || true
fi
exit $status
