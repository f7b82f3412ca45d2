#!/usr/bin/env bash
# Builds the project and runs the whole test suite through CTest, headless:
# the programs run with SDL's offscreen driver and in private Xvfb servers.
#
#   ./test.sh           every gate: the format check; the suite under gcc
#                       (with valgrind's memcheck), under clang at -O0 and
#                       under AddressSanitizer + UndefinedBehaviorSanitizer;
#                       the golden animation under gcc -O0 and under gcc and
#                       clang at -O3 -march=native
#   ./test.sh --quick   the suite under gcc only
# With CI=true every build treats warnings as errors.
set -euo pipefail
source "$(dirname "$0")/scripts/setup.sh"

quick=no
[ "${1:-}" = --quick ] && quick=yes

packages=("${build_packages[@]}" libgtest-dev libx11-dev libbenchmark-dev xvfb valgrind)
[ $quick = yes ] || packages+=(clang clang-format)
ensure_packages "${packages[@]}"

common=()
[ "${CI:-}" = true ] && common+=(-DWARNINGS_AS_ERRORS=ON)
# The tests start their own X servers; a desktop's display is not used.
unset DISPLAY WAYLAND_DISPLAY
jobs=$(( $(nproc) * 2 ))

# step NAME: announces a gate and remembers when it started.
step() {
    echo "== $1"
    started=$SECONDS
}
done_step() { echo "   ok ($(( SECONDS - started )) s)"; }

# suite DIR COMPILER [CTEST ARGS...] -- [CMAKE ARGS...]
suite() {
    local dir=$project_root/$1 compiler=$2
    shift 2
    local ctest_args=()
    while [ $# -gt 0 ] && [ "$1" != -- ]; do ctest_args+=("$1"); shift; done
    [ $# -gt 0 ] && shift
    local cc=gcc cxx=g++
    [ "$compiler" = clang ] && cc=clang cxx=clang++
    CC=$cc CXX=$cxx build_project "$dir" "${common[@]}" "$@"
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" "${ctest_args[@]}" >"$dir/ctest.log" 2>&1 ||
        { cat "$dir/ctest.log"; exit 1; }
    tail -n 3 "$dir/ctest.log" | sed -n 's/^/   /; /tests passed/p'
}

if [ $quick = no ]; then
    step "format (clang-format)"
    (cd "$project_root" && git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror)
    done_step
fi

step "suite, gcc"
suite build gcc --
done_step
[ $quick = yes ] && exit 0

step "suite, clang -O0"
suite build-clang clang -E memcheck -- -DCMAKE_BUILD_TYPE=Debug
done_step

# gcc links the sanitizers' runtime as a shared library, so that the test
# layer can still stand between a program and its allocator.
step "suite, AddressSanitizer + UndefinedBehaviorSanitizer (gcc)"
suite build-sanitize gcc -- -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON -DBUILD_BENCHMARKS=OFF
done_step

step "golden animation, gcc -O0, gcc and clang -O3 -march=native"
suite build-gcc-O0 gcc -R golden -- -DCMAKE_BUILD_TYPE=Debug -DBUILD_BENCHMARKS=OFF
suite build-gcc-native gcc -R golden -- -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS=-march=native" -DBUILD_BENCHMARKS=OFF
suite build-clang-native clang -R golden -- -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS=-march=native" -DBUILD_BENCHMARKS=OFF
done_step
echo "All gates passed."
