#!/usr/bin/env bash
# Builds the project and runs every check, headless: the programs run with
# SDL's offscreen driver, in private Xvfb servers and in private Wayland
# compositors. Each gate prints one line; a failing one prints the end of
# its log, and the run stops there.
#
#   ./test.sh           every gate: the suite under gcc (with the format,
#                       ShellCheck, the plain build's install, the x87
#                       refusal and the benchmark's floor programs), under
#                       clang at -O0 and under AddressSanitizer +
#                       UndefinedBehaviorSanitizer; the golden animations
#                       under gcc -O0 and under gcc and clang at -O3
#                       -march=native (each of these a CMake workflow of
#                       CMakePresets.json); the golden animations on other
#                       architectures, after which the machine's package
#                       system must be as it was; the scripts' own checks;
#                       the Debian package, built, checked and tested in
#                       fresh roots of the machine's release
#                       (tests/gates/package.sh)
#   ./test.sh --quick   the suite under gcc only
#   ./test.sh --arches  the golden animations on other architectures only
#   ./test.sh --package the Debian package only
#   ./test.sh --releases [RELEASE...]
#                       every gate above on the other Debian releases (or
#                       those named: bookworm, trixie, testing), each in a
#                       fresh root of that release (tests/gates/releases.sh)
# A gate that cannot prove something here (an architecture whose packages the
# archive lacks) names it, and the last line then says that not every gate
# ran. With CI=true every build treats warnings as errors. Ctrl-C stops it at
# once.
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

# What could not be proven here, one line each, from the gates that had to
# leave something out, and one line for each gate that passed or failed; a
# run that starts this one (tests/gates/releases.sh) names the files itself.
if [ -z "${SET_ASIDE:-}" ] || [ -z "${GATE_TALLY:-}" ]; then
    make_scratch_dir
    SET_ASIDE=${SET_ASIDE:-$scratch/set-aside}
    GATE_TALLY=${GATE_TALLY:-$scratch/tally}
    export SET_ASIDE GATE_TALLY
fi
: >>"$SET_ASIDE"
: >>"$GATE_TALLY"
# finish: the run's last line, which counts the gates: those that passed,
# those that failed, and what was set aside as not proven, named above.
finish() {
    local passed failed skipped
    passed=$(grep -c '^passed$' "$GATE_TALLY" || true)
    failed=$(grep -c '^failed$' "$GATE_TALLY" || true)
    skipped=$(wc -l <"$SET_ASIDE")
    local line="gates: $passed passed, $failed failed"
    if [ "$skipped" -gt 0 ]; then
        [ "$failed" -gt 0 ] ||
            echo "Every gate that ran passed, but not every gate ran: what was set aside is named above as not proven."
        line+=", $skipped skipped"
    fi
    echo "$line"
}

if [ $mode = releases ]; then
    status=0
    run_here "$project_root/tests/gates/releases.sh" "${releases[@]}" || status=$?
    finish
    exit $status
fi

# What every gate of this run needs is installed first, with the terminal.
needs=()
[ $mode = package ] || needs+=(build quick)
if [ $mode = all ] || [ $mode = arches ]; then
    [ $mode = arches ] || needs+=(test)
    needs+=(arches)
    for arch in $(architectures); do
        needs+=("arch-$arch")
    done
fi
if [ $mode = all ] || [ $mode = package ]; then
    # The package is built in roots like the other releases'.
    needs+=(releases)
    [ "$(id -u)" -eq 0 ] || needs+=(releases-user)
fi
ensure_needs "${needs[@]}"

# The tests start their own X servers; a desktop's display is not used.
unset DISPLAY WAYLAND_DISPLAY
# Every scratch folder of the tests lives in one folder of this run's.
# The Wayland tests, run as root, run their compositors as nobody, in
# folders in here that nobody must be able to reach.
make_scratch_dir
chmod 711 "$scratch"
run_dir=$scratch
export TMPDIR=$scratch TEST_TMPDIR=$scratch
# The builds and the tests use every core.
CMAKE_BUILD_PARALLEL_LEVEL=$(nproc)
CTEST_PARALLEL_LEVEL=$(( $(nproc) * 2 ))
export CMAKE_BUILD_PARALLEL_LEVEL CTEST_PARALLEL_LEVEL
# The gates' logs, kept after the run.
logs=$project_root/build-logs
mkdir -p "$logs" 2>/dev/null || lock_build_dir "$logs"

# The gates run side by side, as many at once as side_by_side allows
# (scripts/lib/processes.sh); each prints its line in the order they are
# started here, with its own time.
slots=$(side_by_side)
gate_names=()
gate_saved=()
gate_pids=()
reported=0

# gate NAME LOG COMMAND...: starts one gate, COMMAND, once a slot is free,
# with what it says going to this gate's own log (log, which COMMAND may read
# back), saved as LOG when it ends. Its line, when it is its turn, gives its
# result, its summary (the last line of the log that starts with
# "summary: ") and its time; a gate that fails prints the end of its log and
# stops the run, and the gates still running with it. Another run in the
# same checkout writes logs of its own.
gate() {
    local name=$1 saved=$2 i=${#gate_names[@]}
    shift 2
    while [ "$(running_gates | wc -l)" -ge "$slots" ]; do
        wait_for_a_gate
    done
    gate_names+=("$name")
    gate_saved+=("$saved")
    run_gate "$i" "$saved" "$@" &
    gate_pids+=($!)
    helper_pids+=($!)
}

# run_gate I LOG COMMAND...: gate's own part, in a process of its own: runs
# COMMAND, with its processes and scratch files ended and removed with it,
# and leaves its status and time for report_gates. test.sh passes a Ctrl-C
# or SIGTERM on to it as SIGTERM.
run_gate() {
    local i=$1 saved=$2
    shift 2
    start_part "$run_dir/gate-$i"
    log=$(new_temp) || exit 1
    local status=0
    "$@" >"$log" 2>&1 || status=$?
    mv -f "$log" "$saved"
    exit $status
}

# running_gates: the ids of the gates that have started and not yet ended,
# one a line. A gate that ended without saying how (killed outright) has
# failed.
running_gates() {
    local i
    for i in "${!gate_pids[@]}"; do
        [ ! -e "$run_dir/gate-$i" ] || continue
        if kill -0 "${gate_pids[$i]}" 2>/dev/null; then
            echo "${gate_pids[$i]}"
        else
            echo "137 0" >"$run_dir/gate-$i"
        fi
    done
}

# wait_for_a_gate: waits until a running gate ends, and prints the lines
# whose turn it is.
wait_for_a_gate() {
    local running
    mapfile -t running < <(running_gates)
    [ ${#running[@]} -eq 0 ] || wait -n "${running[@]}" 2>/dev/null || true
    report_gates
}

# report_gates: prints the line of every gate whose turn it is and that has
# ended. A failed one stops the run.
report_gates() {
    local status seconds summary
    while [ $reported -lt ${#gate_names[@]} ] && [ -e "$run_dir/gate-$reported" ]; do
        read -r status seconds <"$run_dir/gate-$reported"
        wait "${gate_pids[$reported]}" 2>/dev/null || true
        local name=${gate_names[$reported]} saved=${gate_saved[$reported]}
        reported=$((reported + 1))
        if [ "$status" -ne 0 ]; then
            echo failed >>"$GATE_TALLY"
            echo "FAILED $name: the end of its log, $saved:"
            tail -n 40 "$saved" 2>/dev/null | sed 's/^/    /'
            stop_gates
            finish
            exit 1
        fi
        echo passed >>"$GATE_TALLY"
        summary=$(sed -n 's/^summary: //p' "$saved" | tail -n 1)
        printf 'ok     %s%s (%d s)\n' "$name" "${summary:+: $summary}" "$seconds"
        sed -n 's/^ *not proven: /       not proven: /p' "$saved"
    done
}

# stop_gates: stops the gates still running, and waits for them.
stop_gates() {
    local pid
    for pid in "${gate_pids[@]}"; do
        kill -TERM "$pid" 2>/dev/null || true
    done
    for pid in "${gate_pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    helper_pids=()
}

# wait_for_gates: waits for every gate, printing each line in its turn.
wait_for_gates() {
    while [ $reported -lt ${#gate_names[@]} ]; do
        wait_for_a_gate
    done
    helper_pids=()
}

# workflow PRESET: runs the CMake workflow PRESET of CMakePresets.json
# (configure, build and, where it has tests, test) in its own folder. A test
# that skipped itself, as a check whose tool is missing does, is named as
# not proven.
workflow() {
    local dir lock status=0
    dir=$(preset_dir "$1")
    lock_build_dir "$dir"
    # A workflow reads the presets of the folder it starts in.
    run_job env -C "$project_root" cmake --workflow --preset "$1" >"$dir/workflow.log" 2>&1 || status=$?
    # The folder's log is read before the folder is another run's to build in.
    cat "$dir/workflow.log"
    local passed skipped test
    passed=$(sed -n 's/^100% tests passed, 0 tests failed out of \([0-9]*\)$/\1/p' "$dir/workflow.log")
    skipped=$(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$dir/workflow.log")
    # A skipped test says why, which CTest shows only when asked.
    while [ $status -eq 0 ] && IFS= read -r test; do
        [ -n "$test" ] || continue
        set_aside "$test, skipped in the $1 suite: $(run_job ctest --test-dir "$dir" -R "^$test\$" -V 2>&1 |
            sed -n 's/^[0-9]*: [^ ]* is not proven here: //p' | head -n 1)"
    done <<<"$skipped"
    exec {lock}>&-
    [ $status -eq 0 ] || return 1
    [ -z "$passed" ] || echo "summary: $passed tests passed"
}

# The other architectures come from sysroots in the user's cache; the
# machine's package system keeps no trace of them.
arches() {
    if ! have_debian_packages; then
        set_aside "the golden animations on other architectures, and the package system's check after them\
 (their sysroots are made from Debian's packages, and this machine has no dpkg and apt)"
        return 0
    fi
    if [ -n "$unproven_release" ]; then
        set_aside "the golden animations on other architectures (their sysroots are made from the machine's Debian\
 release, and this machine is $unproven_release, a release the project is not proven on)"
        return 0
    fi
    local before changed
    before=$(foreign_state)
    run_here "$project_root/tests/gates/arches.sh" || return 1
    changed=$(state_changes "$before" foreign_state)
    if [ -n "$changed" ]; then
        echo "the run changed the machine's package system: $changed" | tr '\n' ' '
        return 1
    fi
    echo "summary: $(grep -c 'the golden animations at' "$log" || true) architectures, call for call;" \
        "the package system as it was"
}

# scripts_checks: the scripts' own checks (tests/scripts/scripts.bats), in a group
# of their own, so that a Ctrl-C or SIGTERM stops every process they started.
scripts_checks() {
    # The runs the checks start keep their own count.
    run_job env -u SET_ASIDE -u GATE_TALLY bats "$project_root/tests/scripts/scripts.bats" || return 1
    local checks skipped why
    checks=$(grep -c '^ok ' "$log" || true)
    skipped=$(grep -c '^ok .* # skip' "$log" || true)
    why=$(sed -n 's/^ok .* # skip (\{0,1\}\([^)]*\))\{0,1\}$/\1/p' "$log" | sort -u)
    echo "summary: $checks checks passed${why:+, $skipped of them skipped}"
    # A check that could not run here is not proven.
    local reason
    while IFS= read -r reason; do
        [ -z "$reason" ] || set_aside "the scripts' checks skipped here: $reason"
    done <<<"$why"
}

# The package is built and tested in roots of its own; the machine's package
# system keeps no trace of it, whatever other programs install meanwhile.
package() {
    if ! have_debian_packages; then
        run_here "$project_root/tests/gates/package.sh"
        return
    fi
    run_leaving_packages "$project_root/tests/gates/package.sh" || return 1
    echo "summary: $(sed -n 's/^summary: //p' "$log" | tail -n 1); the machine's package system untouched by this run"
}

# The suites build in test.sh's own folders; build/ is left to ./run.sh and
# to builds by hand. The gates that take longest start first.
if [ $mode = all ] || [ $mode = quick ]; then
    gate "suite, gcc" "$logs/gcc.log" workflow gcc
fi
if [ $mode = all ] || [ $mode = package ]; then
    gate "the Debian package: built twice, lintian, autopkgtests" "$logs/package.log" package
fi
if [ $mode = all ] || [ $mode = arches ]; then
    gate "golden animations on other architectures" "$logs/arches.log" arches
fi
if [ $mode = all ]; then
    gate "the scripts: options, displays, installs, interrupts, paths" "$logs/scripts.log" scripts_checks
    gate "suite, clang -O0" "$logs/clang.log" workflow clang
    # gcc links the sanitizers' runtime as a shared library, so that the
    # test layer can still stand between a program and its allocator.
    gate "suite, AddressSanitizer + UndefinedBehaviorSanitizer (gcc)" "$logs/sanitize.log" workflow sanitize
    gate "golden animations, gcc -O0" "$logs/gcc-O0.log" workflow gcc-O0
    gate "golden animations, gcc -O3 -march=native" "$logs/gcc-native.log" workflow gcc-native
    gate "golden animations, clang -O3 -march=native" "$logs/clang-native.log" workflow clang-native
fi
wait_for_gates
finish
