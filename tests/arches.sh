#!/usr/bin/env bash
# The golden animations (tests/golden/snakes-WxH.trace) played by snakes
# built for other architectures, one for each toolchain file in
# cmake/toolchains/: the real program against that architecture's real SDL,
# headless with SDL's offscreen driver, through the test-only layer built for
# the same architecture.
#
# A toolchain file names its Debian architecture (DEBIAN_ARCH), the host
# packages that build and run for it (CROSS_PACKAGES), its sysroot
# (CMAKE_SYSROOT), how its programs are run (CMAKE_CROSSCOMPILING_EMULATOR:
# qemu's user-mode emulation, or for i386 the sysroot's own loader) and what
# they need in their environment (TARGET_ENVIRONMENT). The machine gets only
# packages of its own architecture; each sysroot is filled once from
# Debian's packages of its architecture, unpacked and never installed, and
# kept for later runs. Run as root, the programs run with every folder of
# another architecture on the machine hidden, so that what they load can
# only come from their sysroot.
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

# read_toolchain FILE: sets arch and sysroot, and the arrays cross,
# emulator and target_env, to what FILE sets.
read_toolchain() {
    local settings
    settings=$(cmake -DTOOLCHAIN="$1" -P "$project_root/cmake/toolchain_settings.cmake")
    setting() { sed -n "s/^$1=//p" <<<"$settings"; }
    arch=$(setting DEBIAN_ARCH)
    sysroot=$(setting CMAKE_SYSROOT)
    mapfile -t cross < <(setting CROSS_PACKAGES)
    mapfile -t emulator < <(setting CMAKE_CROSSCOMPILING_EMULATOR)
    mapfile -t target_env < <(setting TARGET_ENVIRONMENT)
}

packages=("${build_packages[@]}")
for toolchain in "${toolchains[@]}"; do
    read_toolchain "$toolchain"
    if [ -z "$arch" ] || [ -z "$sysroot" ]; then
        echo "$toolchain sets no DEBIAN_ARCH or no CMAKE_SYSROOT." >&2
        exit 2
    fi
    packages+=("${cross[@]}")
done
ensure_packages "${packages[@]}"
make_scratch_dir
export XDG_RUNTIME_DIR=$scratch

# What a sysroot holds: snakes' runtime (SDL2; the EGL and OpenGL libraries
# that SDL loads for the offscreen driver's OpenGL renderer, with Mesa's EGL
# and software drivers behind them) and the C and C++ libraries to link
# against, with all they depend on; and SDL2's own development package alone
# (its headers, libSDL2.so and CMake files), as the rest of its dependencies
# are only for building against other libraries.
sysroot_packages=(libsdl2-2.0-0 libegl1 libgl1 libgles2 libopengl0 libegl-mesa0 libgl1-mesa-dri libc6-dev
    libstdc++-12-dev)
sysroot_alone=(libsdl2-dev)

# fill_sysroot DIR ARCH: unpacks ARCH's packages into DIR, from the
# machine's own Debian archive, with apt working in a private folder: nothing
# is installed on the machine. A DIR that holds them already is kept. The
# packages are unpacked into a new folder that takes DIR's place only when
# complete, so an interrupted or failed fill leaves no DIR that looks filled.
fill_sysroot() {
    local dir=$1 arch=$2
    local wanted="$arch: ${sysroot_packages[*]}; alone: ${sysroot_alone[*]}"
    mkdir -p "$(dirname "$dir")"
    local lock
    take_lock "$dir.lock" "filling $dir" || exit 1
    if [ "$(cat "$dir/.filled" 2>/dev/null)" = "$wanted" ]; then
        exec {lock}>&-
        return 0
    fi
    echo "   filling the $arch sysroot $dir ..."
    # What a fill that was killed outright left behind.
    rm -rf "$dir".new.*
    local new
    new=$(mktemp -d "$dir.new.XXXXXX")
    scratch_dirs+=("$new")
    local apt=$new/.apt
    mkdir -p "$apt/etc/apt/sources.list.d" "$apt/var/lib/dpkg" "$apt/var/lib/apt/lists/partial" \
        "$apt/var/cache/apt/archives/partial"
    touch "$apt/var/lib/dpkg/status"
    cp /etc/apt/sources.list.d/* "$apt/etc/apt/sources.list.d/" 2>/dev/null || true
    [ ! -f /etc/apt/sources.list ] || cp /etc/apt/sources.list "$apt/etc/apt/"
    local options=(-o Dir="$apt" -o Dir::State::status="$apt/var/lib/dpkg/status"
        -o Dir::Etc::TrustedParts=/etc/apt/trusted.gpg.d -o APT::Architecture="$arch"
        -o APT::Architectures::="$arch" -o Debug::NoLocking=1)
    local log=$scratch/apt-$arch.log
    # apt-get download writes into the folder it runs in.
    if ! run_job apt-get "${options[@]}" update -qq >"$log" 2>&1 ||
        ! run_job apt-get "${options[@]}" install --download-only -y -qq --no-install-recommends \
            "${sysroot_packages[@]}" >>"$log" 2>&1 ||
        ! run_job env -C "$apt/var/cache/apt/archives" apt-get "${options[@]}" download -qq "${sysroot_alone[@]}" \
            >>"$log" 2>&1; then
        echo "Could not download the $arch packages (${sysroot_packages[*]} ${sysroot_alone[*]}). apt-get said:" >&2
        sed 's/^/    /' "$log" >&2
        exit 1
    fi
    local deb
    for deb in "$apt"/var/cache/apt/archives/*.deb; do
        run_job dpkg-deb -x "$deb" "$new" 2>"$log" ||
            { echo "Could not unpack ${deb##*/} for $arch:" >&2; sed 's/^/    /' "$log" >&2; exit 1; }
    done
    rm -rf "$apt"
    # The packages' absolute links point into the sysroot, not out of it.
    local link target
    while IFS= read -r -d '' link; do
        target=$(readlink "$link")
        ln -sfn "$(realpath -s -m --relative-to="$(dirname "$link")" "$new$target")" "$link"
    done < <(find "$new" -type l -lname '/*' -print0)
    # SDL2's CMake files check that its prefix has a bin folder.
    mkdir -p "$new/usr/bin"
    echo "$wanted" >"$new/.filled"
    rm -rf "$dir"
    mv "$new" "$dir"
    exec {lock}>&-
}

# The folders of other architectures on this machine (multiarch libraries
# and headers, the cross compilers' own folders), hidden from the programs
# when the script may mount over them.
own=$(gcc -dumpmachine)
hidden=()
for dir in /usr/lib/*-linux-gnu* /usr/include/*-linux-gnu* /usr/*-linux-gnu* /usr/lib/gcc-cross /usr/lib32 /usr/libx32; do
    [ -d "$dir" ] && [ ! -L "$dir" ] && [ "${dir##*/}" != "$own" ] && hidden+=("$dir")
done
hide=()
if [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null && unshare --mount true 2>/dev/null; then
    hide=(unshare --mount --propagation private bash -c
        'while [ "$1" != -- ]; do mount -t tmpfs -o size=4k,mode=755 hidden "$1" || exit 125; shift; done
         shift; exec "$@"' hide "${hidden[@]}" --)
    echo "   hidden from the programs: ${hidden[*]:-(no such folder here)}"
else
    echo "   (the machine's folders of other architectures are not hidden from the programs: that takes root and unshare)"
fi

# first_difference GOLDEN TRACE: "N<tab>expected<tab>got" for the first line
# where TRACE departs from GOLDEN; nothing when they are the same.
first_difference() {
    awk -v golden="$1" '
        { if ((getline want < golden) <= 0) want = "(end)"
          if ($0 != want) { print FNR "\t" want "\t" $0; found = 1; exit } }
        END { if (!found && (getline want < golden) > 0) print NR + 1 "\t" want "\t(end)" }' "$2"
}

failed=0
filled=" "
for toolchain in "${toolchains[@]}"; do
    name=$(basename "$toolchain" .cmake)
    build=$project_root/build-arch-$name
    read_toolchain "$toolchain"
    case "$filled" in *" $arch "*) ;; *) fill_sysroot "$sysroot" "$arch"; filled="$filled$arch " ;; esac
    if ! build_project "$build" --no-warn-unused-cli -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DBUILD_TESTING=OFF \
        -DBUILD_BENCHMARKS=OFF || ! run_job cmake --build "$build" --target sdl_layer >"$build/layer.log" 2>&1; then
        echo "$name: the build failed (the logs are in $build)." >&2
        failed=1
        continue
    fi
    link_layer "$build"
    for golden in "$project_root"/tests/golden/snakes-*.trace; do
        size=${golden##*/snakes-}
        size=${size%.trace}
        trace=$build/snakes-$size.trace
        rm -f "$trace"
        status=0
        started=$SECONDS
        # The layer is preloaded into snakes alone, not into the host's tools.
        run_job timeout 300 "${hide[@]}" env SDL_VIDEODRIVER=offscreen "${target_env[@]}" LD_PRELOAD="$layer" \
            LAYER_TRACE="$trace" LAYER_DISPLAY="$size" LAYER_NO_DELAY=1 "${emulator[@]}" "$build/snakes/snakes" \
            >"$build/out-$size" 2>"$build/err-$size" || status=$?
        if [ $status -ne 0 ]; then
            echo "$name: snakes at $size ended with status $status:" >&2
            sed 's/^/    /' "$build/err-$size" >&2
            failed=1
            continue
        fi
        [ -f "$trace" ] || : >"$trace"
        difference=$(first_difference "$golden" "$trace")
        if [ -n "$difference" ]; then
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
