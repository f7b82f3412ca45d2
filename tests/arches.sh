#!/usr/bin/env bash
# The golden animations (tests/golden/snakes-WxH.trace) played by snakes
# built for other architectures, one for each toolchain file in
# cmake/toolchains/: the real program against that architecture's real SDL,
# headless with SDL's offscreen driver, through the test-only layer built for
# the same architecture. Programs for another processor run under qemu's
# user-mode emulation (the toolchain's CMAKE_CROSSCOMPILING_EMULATOR), i386
# ones natively. A toolchain file names its Debian architecture
# (DEBIAN_ARCH) and the host packages that build for it (CROSS_PACKAGES);
# the architecture's SDL and Mesa packages are installed through multiarch.
#   tests/arches.sh [TOOLCHAIN...]     (default: every toolchain file)
set -euo pipefail
source "$(dirname "$0")/../scripts/setup.sh"

toolchains=("$@")
[ ${#toolchains[@]} -gt 0 ] || toolchains=("$project_root"/cmake/toolchains/*.cmake)
for i in "${!toolchains[@]}"; do
    toolchains[$i]=$(realpath "${toolchains[$i]}")
done

# toolchain_setting FILE NAME: the value that FILE's set(NAME ...) gives.
toolchain_setting() { sed -n "s/^set($2 \(.*\))$/\1/p" "$1"; }

arches=()
packages=("${build_packages[@]}")
for toolchain in "${toolchains[@]}"; do
    arch=$(toolchain_setting "$toolchain" DEBIAN_ARCH)
    if [ -z "$arch" ]; then
        echo "$toolchain sets no DEBIAN_ARCH." >&2
        exit 2
    fi
    arches+=("$arch")
    read -r -a cross <<<"$(toolchain_setting "$toolchain" CROSS_PACKAGES)"
    packages+=("${cross[@]}" "libsdl2-dev:$arch" "libegl-mesa0:$arch" "libgl1-mesa-dri:$arch")
done
ensure_architectures "${arches[@]}"
ensure_packages "${packages[@]}"

make_scratch_dir
export XDG_RUNTIME_DIR=$scratch
common=()
[ "${CI:-}" = true ] && common+=(-DWARNINGS_AS_ERRORS=ON)

# first_difference GOLDEN TRACE: "N<tab>expected<tab>got" for the first line
# where TRACE departs from GOLDEN; nothing when they are the same.
first_difference() {
    awk -v golden="$1" '
        { if ((getline want < golden) <= 0) want = "(end)"
          if ($0 != want) { print FNR "\t" want "\t" $0; found = 1; exit } }
        END { if (!found && (getline want < golden) > 0) print NR + 1 "\t" want "\t(end)" }' "$2"
}

failed=0
for toolchain in "${toolchains[@]}"; do
    name=$(basename "$toolchain" .cmake)
    build=$project_root/build-arch-$name
    build_project "$build" --no-warn-unused-cli -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=OFF "${common[@]}"
    run_job cmake --build "$build" --target sdl_layer >/dev/null || exit 1
    read -r -a emulator <<<"$(toolchain_setting "$toolchain" CMAKE_CROSSCOMPILING_EMULATOR)"
    for golden in "$project_root"/tests/golden/snakes-*.trace; do
        size=${golden##*/snakes-}
        size=${size%.trace}
        trace=$build/snakes-$size.trace
        rm -f "$trace"
        status=0
        started=$SECONDS
        # The layer is preloaded into snakes alone, not into the host's tools.
        run_job timeout 300 env SDL_VIDEODRIVER=offscreen LD_PRELOAD="$build/tests/libsdl_layer.so" \
            LAYER_TRACE="$trace" LAYER_DISPLAY="$size" LAYER_NO_DELAY=1 "${emulator[@]}" "$build/snakes/snakes" \
            >"$build/out-$size" 2>"$build/err-$size" || status=$?
        difference=$(first_difference "$golden" "$trace")
        expected_out=$(printf 'R\303\251solution \303\251cran\n\tw : %s\n\th : %s\n' "${size%x*}" "${size#*x}")
        if [ $status -ne 0 ]; then
            echo "$name: snakes at $size ended with status $status:" >&2
            sed 's/^/    /' "$build/err-$size" >&2
            failed=1
        elif [ -n "$difference" ]; then
            IFS=$'\t' read -r line want got <<<"$difference"
            echo "$name: snakes at $size departs from tests/golden/${golden##*/} at call $line:" \
                "expected \"$want\", got \"$got\" (the whole trace is in $trace)" >&2
            failed=1
        elif [ "$(cat "$build/out-$size")" != "$expected_out" ] || [ -s "$build/err-$size" ]; then
            echo "$name: snakes at $size printed something else than its resolution block:" >&2
            sed 's/^/    /' "$build/out-$size" "$build/err-$size" >&2
            failed=1
        else
            echo "   $name: the golden animation at $size, call for call ($(( SECONDS - started )) s)"
        fi
    done
done
exit $failed
