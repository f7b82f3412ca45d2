#!/usr/bin/env bash
# Builds the project and runs the whole test suite, headless: the programs
# run with SDL's offscreen driver and in private Xvfb servers.
#
#   ./test.sh           every gate: the format check; the plain build with only
#                       SDL2, installed and run; the suite under gcc (with
#                       valgrind's memcheck), under clang at -O0 and under
#                       AddressSanitizer + UndefinedBehaviorSanitizer; the
#                       golden animations under gcc -O0 and under gcc and clang
#                       at -O3 -march=native; the scripts' own checks; the
#                       golden animations on other architectures
#   ./test.sh --quick   the suite under gcc only
#   ./test.sh --arches  the golden animations on other architectures only
# With CI=true every build treats warnings as errors (scripts/setup.sh). Ctrl-C stops it at once.
set -euo pipefail
source "$(dirname "$0")/scripts/setup.sh"

usage() { echo "usage: $0 [--quick | --arches]"; }
mode=all
if [ $# -gt 1 ]; then
    usage >&2
    exit 2
fi
case "${1:-}" in
    "") ;;
    --quick) mode=quick ;;
    --arches) mode=arches ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
esac

# step NAME: announces a gate and remembers when it started.
step() {
    echo "== $1"
    started=$SECONDS
}
done_step() { echo "   ok ($(( SECONDS - started )) s)"; }

if [ $mode = arches ]; then
    step "golden animations on other architectures"
    "$project_root/tests/arches.sh"
    done_step
    exit 0
fi

packages=("${build_packages[@]}" libgtest-dev libx11-dev xvfb valgrind)
[ $mode = quick ] || packages+=(clang clang-format x11-utils)
ensure_packages "${packages[@]}"

# The tests start their own X servers; a desktop's display is not used.
unset DISPLAY WAYLAND_DISPLAY
# Every scratch folder of the tests lives in one folder of this run's.
make_scratch_dir
export TMPDIR=$scratch TEST_TMPDIR=$scratch
jobs=$(( $(nproc) * 2 ))

# suite DIR COMPILER [CTEST ARGS...] -- [CMAKE ARGS...]
suite() {
    local dir=$project_root/$1 compiler=$2
    shift 2
    local ctest_args=()
    while [ $# -gt 0 ] && [ "$1" != -- ]; do ctest_args+=("$1"); shift; done
    [ $# -gt 0 ] && shift
    local cc=gcc cxx=g++
    [ "$compiler" = clang ] && cc=clang cxx=clang++
    CC=$cc CXX=$cxx build_project "$dir" -DBUILD_TESTING=ON "$@"
    run_job ctest --test-dir "$dir" --output-on-failure -j "$jobs" "${ctest_args[@]}" >"$dir/ctest.log" 2>&1 ||
        { cat "$dir/ctest.log"; exit 1; }
    tail -n 3 "$dir/ctest.log" | sed -n 's/^/   /; /tests passed/p'
}

if [ $mode = all ]; then
    step "format (clang-format)"
    (cd "$project_root" && git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror)
    done_step

    # Only SDL2: the tests', the benchmark's and Xlib's packages hidden from
    # CMake. The programs build, install alone into a prefix, and run.
    step "plain build with only SDL2, installed and run"
    plain=$project_root/build-plain
    rm -rf "$plain"
    build_project "$plain" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_X11=ON \
        -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
    grep -q '^-- Not building the tests (install libgtest-dev and libx11-dev) and the frame benchmark' \
        "$plain/configure.log" || { echo "   the configure step did not say what it skips:"; cat "$plain/configure.log"; exit 1; }
    run_job cmake --install "$plain" --prefix "$scratch/prefix" >/dev/null
    installed=$(cd "$scratch/prefix" && find . -type f | sort | tr '\n' ' ')
    [ "$installed" = "./bin/landscape ./bin/snakes " ] || { echo "   installed: $installed"; exit 1; }
    run_job env SDL_VIDEODRIVER=offscreen XDG_RUNTIME_DIR="$scratch" "$scratch/prefix/bin/snakes" \
        >"$scratch/plain.out" 2>&1 || { echo "   the installed snakes failed:"; cat "$scratch/plain.out"; exit 1; }
    [ "$(cat "$scratch/plain.out")" = "$(resolution_block 1024 768)" ] ||
        { echo "   the installed snakes printed:"; cat "$scratch/plain.out"; exit 1; }
    done_step
fi

step "suite, gcc"
suite build gcc --
done_step
[ $mode = quick ] && exit 0

step "suite, clang -O0"
suite build-clang clang -E memcheck -- -DCMAKE_BUILD_TYPE=Debug
done_step

# gcc links the sanitizers' runtime as a shared library, so that the test
# layer can still stand between a program and its allocator.
step "suite, AddressSanitizer + UndefinedBehaviorSanitizer (gcc)"
suite build-sanitize gcc -- -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON -DBUILD_BENCHMARKS=OFF
done_step

step "golden animations, gcc -O0, gcc and clang -O3 -march=native"
suite build-gcc-O0 gcc -R golden -- -DCMAKE_BUILD_TYPE=Debug -DBUILD_BENCHMARKS=OFF
suite build-gcc-native gcc -R golden -- -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS=-march=native" -DBUILD_BENCHMARKS=OFF
suite build-clang-native clang -R golden -- -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS=-march=native" -DBUILD_BENCHMARKS=OFF
done_step

step "the scripts: options, displays, interrupts"
"$project_root/tests/scripts_test.sh"
done_step

step "golden animations on other architectures"
"$project_root/tests/arches.sh"
done_step
echo "All gates passed."
