#!/usr/bin/env bash
# The golden animations (tests/golden/snakes-WxH.trace) played by snakes
# built for other architectures, one for each toolchain file in
# cmake/toolchains/: the real program against that architecture's real SDL,
# headless with SDL's offscreen driver, through the test-only layer built for
# the same architecture. Programs for another processor run under qemu's
# user-mode emulation (the toolchain's CMAKE_CROSSCOMPILING_EMULATOR), i386
# ones natively. A toolchain file names its Debian architecture
# (DEBIAN_ARCH) and the host packages that build for it (CROSS_PACKAGES).
# The architecture's SDL and Mesa packages are installed through multiarch,
# or, when the toolchain sets CMAKE_SYSROOT, unpacked into that folder.
#   tests/arches.sh [TOOLCHAIN...]     (default: every toolchain file)
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../scripts/setup.sh"

toolchains=("$@")
[ ${#toolchains[@]} -gt 0 ] || toolchains=("$project_root"/cmake/toolchains/*.cmake)
for i in "${!toolchains[@]}"; do
    if [ ! -f "${toolchains[$i]}" ]; then
        echo "usage: $0 [TOOLCHAIN FILE...]  (no such file: ${toolchains[$i]})" >&2
        exit 2
    fi
    toolchains[$i]=$(realpath -- "${toolchains[$i]}")
done

# read_toolchain FILE: sets arch, cross, emulator and sysroot to what FILE
# sets DEBIAN_ARCH, CROSS_PACKAGES, CMAKE_CROSSCOMPILING_EMULATOR and
# CMAKE_SYSROOT to (cross and emulator as arrays).
read_toolchain() {
    local settings
    settings=$(cmake -DTOOLCHAIN="$1" -P "$project_root/cmake/toolchain_settings.cmake")
    setting() { sed -n "s/^$1=//p" <<<"$settings"; }
    arch=$(setting DEBIAN_ARCH)
    read -r -a cross <<<"$(setting CROSS_PACKAGES)"
    read -r -a emulator <<<"$(setting CMAKE_CROSSCOMPILING_EMULATOR)"
    sysroot=$(setting CMAKE_SYSROOT)
}
# What snakes needs of an architecture: SDL2 to build, Mesa's EGL and
# software drivers for the offscreen driver's OpenGL renderer.
target_packages=(libsdl2-dev libegl-mesa0 libgl1-mesa-dri)

arches=()
packages=("${build_packages[@]}")
for toolchain in "${toolchains[@]}"; do
    read_toolchain "$toolchain"
    if [ -z "$arch" ]; then
        echo "$toolchain sets no DEBIAN_ARCH." >&2
        exit 2
    fi
    packages+=("${cross[@]}")
    if [ -z "$sysroot" ]; then
        arches+=("$arch")
        packages+=("${target_packages[@]/%/:$arch}")
    fi
done
ensure_architectures "${arches[@]}"
ensure_packages "${packages[@]}"
make_scratch_dir
export XDG_RUNTIME_DIR=$scratch

# fill_sysroot DIR ARCH: unpacks ARCH's packages for snakes, with all they
# depend on, into DIR, from the machine's own Debian archive. Nothing is
# installed on the machine; a filled DIR is kept for the next run.
fill_sysroot() {
    local dir=$1 arch=$2
    local wanted="${target_packages[*]} libc6-dev libstdc++-12-dev"
    [ "$(cat "$dir/.filled" 2>/dev/null)" = "$arch: $wanted" ] && return 0
    echo "   filling the $arch sysroot $dir ..."
    rm -rf "$dir"
    local apt=$dir/.apt
    mkdir -p "$apt/etc/apt/sources.list.d" "$apt/var/lib/dpkg" "$apt/var/lib/apt/lists/partial" \
        "$apt/var/cache/apt/archives/partial"
    touch "$apt/var/lib/dpkg/status"
    cp /etc/apt/sources.list.d/* "$apt/etc/apt/sources.list.d/" 2>/dev/null || true
    [ -f /etc/apt/sources.list ] && cp /etc/apt/sources.list "$apt/etc/apt/"
    local options=(-o Dir="$apt" -o Dir::State::status="$apt/var/lib/dpkg/status"
        -o Dir::Etc::TrustedParts=/etc/apt/trusted.gpg.d -o APT::Architecture="$arch"
        -o APT::Architectures::="$arch" -o Debug::NoLocking=1)
    run_job apt-get "${options[@]}" update -qq >"$scratch/apt.log" 2>&1 &&
        run_job apt-get "${options[@]}" install --download-only -y -qq --no-install-recommends $wanted \
            >>"$scratch/apt.log" 2>&1 || { echo "Could not fetch the $arch packages:" >&2; cat "$scratch/apt.log" >&2; exit 1; }
    local deb
    for deb in "$apt"/var/cache/apt/archives/*.deb; do
        dpkg-deb -x "$deb" "$dir"
    done
    rm -rf "$apt"
    echo "$arch: $wanted" >"$dir/.filled"
}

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
    read_toolchain "$toolchain"
    [ -z "$sysroot" ] || fill_sysroot "$sysroot" "$arch"
    build_project "$build" --no-warn-unused-cli -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=OFF
    run_job cmake --build "$build" --target sdl_layer >/dev/null || exit 1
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
        if [ $status -ne 0 ]; then
            echo "$name: snakes at $size ended with status $status:" >&2
            sed 's/^/    /' "$build/err-$size" >&2
            failed=1
        elif [ -n "$difference" ]; then
            IFS=$'\t' read -r line want got <<<"$difference"
            echo "$name: snakes at $size departs from tests/golden/${golden##*/} at call $line:" \
                "expected \"$want\", got \"$got\" (the whole trace is in $trace)" >&2
            failed=1
        elif [ "$(cat "$build/out-$size")" != "$(resolution_block "${size%x*}" "${size#*x}")" ] ||
            [ -s "$build/err-$size" ]; then
            echo "$name: snakes at $size printed something else than its resolution block:" >&2
            sed 's/^/    /' "$build/out-$size" "$build/err-$size" >&2
            failed=1
        else
            echo "   $name: the golden animation at $size, call for call ($(( SECONDS - started )) s)"
        fi
    done
done
exit $failed
