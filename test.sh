#!/usr/bin/env bash
# Builds the project and runs the whole test suite, headless: the programs
# run with SDL's offscreen driver, in private Xvfb servers and in private
# Wayland compositors.
#
#   ./test.sh           every gate: the format check; ShellCheck over the
#                       scripts; the plain build with only
#                       SDL2, installed and run; the suite (X and Wayland
#                       included) under gcc and under clang at -O0, both with
#                       valgrind's memcheck, and under AddressSanitizer +
#                       UndefinedBehaviorSanitizer; the benchmark's floor
#                       programs; the golden animations under gcc -O0 and
#                       under gcc and clang at -O3 -march=native; the golden
#                       animations on other architectures, after which the
#                       machine's package system must be as it was; the
#                       scripts' own checks
#   ./test.sh --quick   the suite under gcc only
#   ./test.sh --arches  the golden animations on other architectures only
#   ./test.sh --releases [RELEASE...]
#                       every gate above on the other Debian releases (or
#                       those named: bookworm, trixie, testing), each in a
#                       fresh root of that release (tests/releases.sh)
# A gate that cannot prove something here (an architecture whose packages the
# archive lacks) names it, and the last line then says that not every gate
# ran.
# With CI=true every build treats warnings as errors (scripts/setup.sh). Ctrl-C stops it at once.
# Run by sh (as in "sh test.sh"), the script starts again under bash.
[ -n "${BASH_VERSION:-}" ] || exec bash "$0" "$@"
set -euo pipefail
# shellcheck source=scripts/setup.sh
source "$(dirname "$(realpath "$0")")/scripts/setup.sh"

usage() { echo "usage: $0 [--quick | --arches | --releases [bookworm | trixie | testing]...]"; }
mode=all
releases=()
case "${1:-}" in
    "") ;;
    --quick) mode=quick ;;
    --arches) mode=arches ;;
    --releases) mode=releases; releases=("${@:2}") ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; echo "$0: unknown option \"$1\"" >&2; exit 2 ;;
esac
if [ $mode != releases ] && [ $# -gt 1 ]; then
    usage >&2
    echo "$0: \"$2\" is not an argument of $1" >&2
    exit 2
fi

# What could not be proven here, one line each, from the gates that had to
# leave something out; a run that starts this one (tests/releases.sh) names
# the file itself.
if [ -z "${SET_ASIDE:-}" ]; then
    make_scratch_dir
    export SET_ASIDE=$scratch/set-aside
fi
: >>"$SET_ASIDE"
# finish: the run's last line: all gates passed, or not every gate ran.
finish() {
    if [ -s "$SET_ASIDE" ]; then
        echo "Every gate that ran passed, but not every gate ran: $(wc -l <"$SET_ASIDE") set aside, named above" \
            "as not proven."
    else
        echo "All gates passed."
    fi
}

if [ $mode = releases ]; then
    run_here "$project_root/tests/releases.sh" "${releases[@]}"
    finish
    exit 0
fi

# step NAME: announces a gate and remembers when it started.
step() {
    echo "== $1"
    started=$SECONDS
}
done_step() { echo "   ok ($(( SECONDS - started )) s)"; }

# foreign_state: dpkg's other architectures and the installed packages of
# other architectures, one a line.
foreign_state() {
    dpkg --print-foreign-architectures | sed 's/^/architecture /'
    dpkg-query -W -f='${Architecture} ${binary:Package} ${Status}\n' |
        awk -v own="$(dpkg --print-architecture)" '$1 != own && $1 != "all" && $NF == "installed" { print "package " $2 }'
}
foreign_before=
! have_debian_packages || foreign_before=$(foreign_state)

# The other architectures come from sysroots in the user's cache; the
# machine's package system keeps no trace of them.
arches_gate() {
    step "golden animations on other architectures"
    if ! have_debian_packages; then
        set_aside "the golden animations on other architectures, and the package system's check after them\
 (their sysroots are made from Debian's packages, and this machine has no dpkg and apt)"
        return 0
    fi
    run_here "$project_root/tests/arches.sh"
    local changed
    # diff's status says only that they differ; what differs is looked at.
    changed=$(diff <(grep -v '^$' <<<"$foreign_before" | sort) <(foreign_state | sort) || true)
    changed=$(sed -n 's/^< /removed /p; s/^> /added /p' <<<"$changed")
    [ -z "$changed" ] || { echo "   the run changed the machine's package system: $changed" | tr '\n' ' '; echo; exit 1; }
    echo "   the machine's package system has the architectures and packages it had before the run"
    done_step
}

if [ $mode = arches ]; then
    arches_gate
    finish
    exit 0
fi

needs=(build quick)
[ $mode = quick ] || needs+=(test)
ensure_needs "${needs[@]}"

# The tests start their own X servers; a desktop's display is not used.
unset DISPLAY WAYLAND_DISPLAY
# Every scratch folder of the tests lives in one folder of this run's.
# The Wayland tests, run as root, run their compositors as nobody, in
# folders in here that nobody must be able to reach.
make_scratch_dir
chmod 711 "$scratch"
export TMPDIR=$scratch TEST_TMPDIR=$scratch
# The builds and the tests use every core.
CMAKE_BUILD_PARALLEL_LEVEL=$(nproc)
CTEST_PARALLEL_LEVEL=$(( $(nproc) * 2 ))
export CMAKE_BUILD_PARALLEL_LEVEL CTEST_PARALLEL_LEVEL

# workflow PRESET: runs the CMake workflow PRESET of CMakePresets.json
# (configure, build and, where it has tests, test) in its own folder,
# quietly unless a step fails; what it said stays in the folder's
# workflow.log.
workflow() {
    local dir lock status=0
    dir=$(preset_dir "$1")
    lock_build_dir "$dir"
    # A workflow reads the presets of the folder it starts in.
    run_job env -C "$project_root" cmake --workflow --preset "$1" >"$dir/workflow.log" 2>&1 || status=$?
    exec {lock}>&-
    if [ $status -ne 0 ]; then
        tail -n 60 "$dir/workflow.log"
        echo "   the workflow $1 failed: the whole log is $dir/workflow.log"
        exit 1
    fi
    sed -n 's/^/   /; /tests passed/p' "$dir/workflow.log"
}

if [ $mode = all ]; then
    step "format (clang-format)"
    (cd "$project_root" && git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror)
    done_step

    # Every script, the sourced scripts/setup.sh followed from each.
    step "scripts (shellcheck)"
    (cd "$project_root" && git ls-files -z '*.sh' .ci/run | xargs -0 shellcheck -x)
    done_step

    # Only SDL2: the tests', the benchmark's and Xlib's packages hidden from
    # CMake. The programs build, install alone into a prefix, and run.
    step "plain build with only SDL2, installed and run"
    plain=$(preset_dir plain)
    workflow plain
    grep -q '^-- Not building the tests (install libgtest-dev and libx11-dev) and the frame benchmark' \
        "$plain/workflow.log" || { echo "   the configure step did not say what it skips:"; cat "$plain/workflow.log"; exit 1; }
    run_job cmake --install "$plain" --prefix "$scratch/prefix" >/dev/null
    installed=$(cd "$scratch/prefix" && find . -type f | sort | tr '\n' ' ')
    [ "$installed" = "./bin/landscape ./bin/snakes " ] || { echo "   installed: $installed"; exit 1; }
    run_job env SDL_VIDEODRIVER=offscreen XDG_RUNTIME_DIR="$scratch" "$scratch/prefix/bin/snakes" \
        >"$scratch/plain.out" 2>&1 || { echo "   the installed snakes failed:"; cat "$scratch/plain.out"; exit 1; }
    [ "$(cat "$scratch/plain.out")" = "$(resolution_block 1024 768)" ] ||
        { echo "   the installed snakes printed:"; cat "$scratch/plain.out"; exit 1; }
    # The floating-point check is made again when the flags change: x87
    # arithmetic stops the configure step of a folder configured before.
    x87=$scratch/build-x87
    run_job cmake -S "$project_root" -B "$x87" >"$scratch/x87.log" 2>&1 || { cat "$scratch/x87.log"; exit 1; }
    if run_job cmake -S "$project_root" -B "$x87" -DCMAKE_CXX_FLAGS=-mfpmath=387 >"$scratch/x87.log" 2>&1 ||
        ! grep -q 'FLT_EVAL_METHOD is not 0' "$scratch/x87.log"; then
        echo "   reconfigured for x87 arithmetic, the configure step went on:"
        cat "$scratch/x87.log"
        exit 1
    fi
    done_step
fi

# The suites build in test.sh's own folders; build/ is left to ./run.sh and
# to builds by hand.
step "suite, gcc"
workflow gcc
done_step
[ $mode = quick ] && exit 0

# The floor programs of bench/compare.sh, built from the programs' recorded
# calls (by trace_to_source), must make those very calls again.
step "the benchmark's floor programs replay the programs' calls"
gcc_build=$(preset_dir gcc)
link_layer "$gcc_build"
# record_calls PROGRAM TRACE: runs PROGRAM headless at 1920 x 1080 through
# the layer, which records its calls in TRACE.
record_calls() {
    rm -f "$2"
    run_job env SDL_VIDEODRIVER=offscreen XDG_RUNTIME_DIR="$scratch" LD_PRELOAD="$layer" LAYER_TRACE="$2" \
        LAYER_DISPLAY=1920x1080 LAYER_NO_DELAY=1 "$1" >/dev/null || { echo "   $1 failed"; exit 1; }
}
for program in snakes landscape; do
    record_calls "$gcc_build/$program/$program" "$gcc_build/bench/$program.trace"
    run_job cmake --build "$gcc_build" --target "floor_$program" >"$scratch/floor.log" 2>&1 ||
        { cat "$scratch/floor.log"; exit 1; }
    record_calls "$gcc_build/bench/floor_$program" "$scratch/floor_$program.trace"
    cmp -s "$gcc_build/bench/$program.trace" "$scratch/floor_$program.trace" ||
        { echo "   floor_$program does not make the calls that $program made"; exit 1; }
done
done_step

step "suite, clang -O0"
workflow clang
done_step

# gcc links the sanitizers' runtime as a shared library, so that the test
# layer can still stand between a program and its allocator.
step "suite, AddressSanitizer + UndefinedBehaviorSanitizer (gcc)"
workflow sanitize
done_step

step "golden animations, gcc -O0, gcc and clang -O3 -march=native"
workflow gcc-O0
workflow gcc-native
workflow clang-native
done_step

arches_gate

step "the scripts: options, displays, installs, interrupts, paths"
run_here "$project_root/tests/scripts_test.sh"
done_step
finish
