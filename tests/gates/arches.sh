#!/usr/bin/env bash
# The golden animations (tests/golden/snakes-WxH.trace) played by snakes
# built for other architectures, one for each of their CMake presets: the
# real program against that architecture's real SDL, headless with SDL's
# offscreen driver, through the test-only layer built for the same
# architecture.
#
# An architecture's toolchain file (cmake/emulated.cmake for those that qemu
# runs, its own in cmake/toolchains/ for the others) names its Debian
# architecture (DEBIAN_ARCH), its sysroot
# (CMAKE_SYSROOT), how its programs are run (CMAKE_CROSSCOMPILING_EMULATOR:
# qemu's user-mode emulation, or for i386 the sysroot's own loader) and what
# they need in their environment (TARGET_ENVIRONMENT); scripts/packages
# lists the host packages that build and run for it (arch-NAME). Each
# architecture's build runs its golden animations as CTest tests
# (tests/checks/golden_run.cmake), through its emulator. The machine gets only
# packages of its own architecture; each sysroot is filled once from
# Debian's packages of its architecture, unpacked and never installed, and
# kept for later runs. Run as root, the programs run with every folder of
# another architecture on the machine hidden, so that what they load can
# only come from their sysroot.
#
# Each architecture is a CMake preset that inherits "other-architecture"
# (or "emulated", for those of cmake/emulated.cmake's table), in
# CMakePresets.json or in a user's own CMakeUserPresets.json; the gates run
# this script for one each. It fails when one failed, and otherwise exits
# 77, after a line "not proven here: ...", when one had to be set aside.
#   tests/gates/arches.sh [PRESET...]     (default: every architecture)
# Run by sh (as in "sh arches.sh"), the script starts again under bash.
[ -n "${BASH_VERSION:-}" ] || exec bash "$0" "$@"
set -euo pipefail
# shellcheck source=scripts/setup.sh
source "$(dirname "$(realpath "$0")")/../../scripts/setup.sh"

for word in "$@"; do
    case $word in -*) echo "usage: $0 [PRESET...]  (\"$word\" is not an option of it)" >&2; exit 2 ;; esac
done
if ! have_debian_packages; then
    echo "not proven here: the golden animations on other architectures (their sysroots are made from Debian's" \
        "packages, and this machine has no dpkg and apt)"
    exit 77
fi
if [ -n "$unproven_release" ]; then
    echo "not proven here: the golden animations on other architectures (their sysroots are made from the machine's" \
        "Debian release, and this machine is $unproven_release, a release the project is not proven on)"
    exit 77
fi
# The presets are read with jq.
ensure_needs build arches
known=$(architectures)
presets=("$@")
[ ${#presets[@]} -gt 0 ] || mapfile -t presets <<<"$known"
for preset in "${presets[@]}"; do
    if ! grep -qx -- "$preset" <<<"$known"; then
        echo "usage: $0 [PRESET...]  (no architecture preset \"$preset\"; they are: $(paste -sd ' ' <<<"$known"))" >&2
        exit 2
    fi
done

# The machine's Debian release (scripts/lib/release.sh): the suite that the
# sysroots are filled from, and its version.
release=$debian_codename
version=$debian_version

# read_toolchain PRESET: sets arch, since and sysroot to what the toolchain
# file of the architecture's preset PRESET sets.
read_toolchain() {
    local settings toolchain
    mapfile -t toolchain < <(arch_toolchain "$1")
    settings=$(cmake "${toolchain[@]:1}" -DTOOLCHAIN="${toolchain[0]}" -P "$project_root/cmake/toolchain_settings.cmake")
    setting() { sed -n "s/^$1=//p" <<<"$settings"; }
    arch=$(setting DEBIAN_ARCH)
    sysroot=$(setting CMAKE_SYSROOT)
    since=$(setting DEBIAN_SINCE)
}

# golden_sizes: the display sizes of the golden animations.
golden_sizes() {
    local golden sizes=()
    for golden in "$project_root"/tests/golden/snakes-*.trace; do
        golden=${golden##*/snakes-}
        sizes+=("${golden%.trace}")
    done
    echo "${sizes[*]}"
}

# in_release: whether the toolchain read last is for an architecture of the
# machine's release.
in_release() { [ -z "$since" ] || [ "$version" -ge "$since" ]; }

needs=()
for preset in "${presets[@]}"; do
    read_toolchain "$preset"
    if [ -z "$arch" ] || [ -z "$sysroot" ]; then
        echo "The toolchain of $preset sets no DEBIAN_ARCH or no CMAKE_SYSROOT." >&2
        exit 2
    fi
    if in_release; then
        needs+=("arch-$preset")
    fi
done
[ ${#needs[@]} -eq 0 ] || ensure_needs "${needs[@]}"
make_scratch_dir
export XDG_RUNTIME_DIR=$scratch

# What a sysroot holds: snakes' runtime (SDL2; the EGL and OpenGL libraries
# that SDL loads for the offscreen driver's OpenGL renderer, with Mesa's EGL
# and software drivers behind them) and the C and C++ libraries to link
# against, with all they depend on; and SDL2's own development package alone
# (its headers, libSDL2.so and CMake files), as the rest of its dependencies
# are only for building against other libraries.
# The C++ library's development package carries the compiler's version in its
# name: the release's own g++ says which. scripts/packages lists them.
mapfile -t sysroot_packages < <(packages_for sysroot)
mapfile -t sysroot_alone < <(packages_for sysroot-alone)

# fill_sysroot DIR ARCH: unpacks ARCH's packages into DIR with mmdebstrap,
# from the machine's own apt sources: its extract variant resolves them with
# apt and unpacks them, running no maintainer script, so nothing is installed
# on the machine or run in DIR. A DIR that holds them already is kept. The
# packages are unpacked into a new folder that takes DIR's place only when
# complete, so an interrupted or failed fill leaves no DIR that looks filled.
# Returns 1 when the fill failed, and 3 when the archive lacks some of the
# packages (apt found them listed, but the archive answered 404), after
# saying so.
fill_sysroot() {
    local dir=$1 arch=$2
    local wanted="$release $arch: ${sysroot_packages[*]}; alone: ${sysroot_alone[*]}"
    mkdir -p "$(dirname "$dir")"
    local lock
    take_lock "$dir.lock" "filling $dir"
    lock=$lock_holder
    if [ "$(cat "$dir/.filled" 2>/dev/null)" = "$wanted" ]; then
        release_lock "$lock"
        return 0
    fi
    echo "   filling the $arch sysroot $dir ..."
    # What a fill that was killed outright left behind.
    rm -rf "$dir".new.*
    local new
    new=$(new_temp -d "$dir.new.XXXXXX") || exit 1
    scratch_dirs+=("$new")
    local sources=() file
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
        [ ! -s "$file" ] || sources+=("$file")
    done
    local options=()
    # Chrootless mode guards root against maintainer scripts run on the
    # machine; the extract variant runs none.
    [ "$(id -u)" -ne 0 ] || options+=(--skip=check/chrootless)
    # A setting of the machine's apt that lets it use an archive whose
    # Release file is past its date holds for the fill too.
    local valid_until
    valid_until=$(apt-config dump --no-empty --format '%v' Acquire::Check-Valid-Until)
    [ -z "$valid_until" ] || options+=(--aptopt="Acquire::Check-Valid-Until \"$valid_until\"")
    local log=$scratch/fill-$arch.log
    # SDL2's development package is unpacked alone, without the development
    # packages it depends on.
    # Stopped, mmdebstrap removes its own scratch files first, however long
    # a loaded machine makes that take.
    if ! run_stopping_job "${only_standard_fds[@]}" mmdebstrap --mode=chrootless --variant=extract --architectures="$arch" "${options[@]}" \
        --include="$(IFS=,; echo "${sysroot_packages[*]}")" \
        --extract-hook="cd \"\$1\" && APT_CONFIG=\$MMDEBSTRAP_APT_CONFIG apt-get download ${sysroot_alone[*]} &&
            for deb in ./*.deb; do dpkg-deb -x \"\$deb\" . && rm \"\$deb\" || exit 1; done" \
        "$release" "$new" "${sources[@]}" >"$log" 2>&1; then
        if grep -q ' 404 \+Not Found' "$log"; then
            echo "   $arch: the archive answered 404 for some of the packages of Debian $release:" >&2
            grep -o "http[^ ]* *404 \+Not Found" "$log" | sed 's/^/    /' >&2
            release_lock "$lock"
            return 3
        fi
        echo "$arch: could not fill the sysroot. mmdebstrap said:" >&2
        sed 's/^/    /' "$log" >&2
        release_lock "$lock"
        return 1
    fi
    # Called in a condition, this function runs without set -e: each step
    # from here on says itself whether it failed.
    local placed=yes
    # A merged /usr (Debian 13 and later): /lib and the others are links
    # into /usr, made by a package that is not unpacked here.
    local top
    for top in bin sbin lib lib32 lib64 libx32; do
        if [ -d "$new/usr/$top" ] && [ ! -e "$new/$top" ] && [ ! -L "$new/$top" ]; then
            ln -s "usr/$top" "$new/$top" || placed=no
        fi
    done
    # The packages' absolute links point into the sysroot, not out of it.
    local link target
    while IFS= read -r -d '' link; do
        target=$(readlink "$link") &&
            ln -sfn "$(realpath -s -m --relative-to="$(dirname "$link")" "$new$target")" "$link" || placed=no
    done < <(find "$new" -type l -lname '/*' -print0)
    # SDL2's CMake files check that its prefix has a bin folder.
    if [ $placed = yes ] && mkdir -p "$new/usr/bin" && echo "$wanted" >"$new/.filled" && rm -rf "$dir" &&
        mv "$new" "$dir"; then
        release_lock "$lock"
        return 0
    fi
    rm -rf "$dir"
    echo "$arch: could not put the sysroot in place at $dir (the messages above say why)." >&2
    release_lock "$lock"
    return 1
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
    # shellcheck disable=SC2016 # a script for the inner bash, which expands it
    hide=(unshare --mount --propagation private bash -c
        'while [ "$1" != -- ]; do mount -t tmpfs -o size=4k,mode=755 hidden "$1" || exit 125; shift; done
         shift; exec "$@"' hide "${hidden[@]}" --)
    echo "   hidden from the programs: ${hidden[*]:-(no such folder here)}"
else
    echo "   (the machine's folders of other architectures are not hidden from the programs: that takes root and unshare)"
fi

failed=0
set_aside=()
declare -A fill_status=()
for name in "${presets[@]}"; do
    build=$(preset_dir "$name")
    read_toolchain "$name"
    if ! in_release; then
        set_aside+=("$name on Debian $version (it is a Debian architecture since Debian $since)")
        continue
    fi
    if [ -z "${fill_status[$arch]:-}" ]; then
        fill_status[$arch]=0
        fill_sysroot "$sysroot" "$arch" || fill_status[$arch]=$?
    fi
    case ${fill_status[$arch]} in
        0) ;;
        3) set_aside+=("$name on Debian $release (the archive lacks some of its $arch packages)"); continue ;;
        *) failed=1; continue ;;
    esac
    # A folder configured with another toolchain file is configured anew.
    mapfile -t toolchain < <(arch_toolchain "$name")
    cached=$(sed -n 's/^CMAKE_TOOLCHAIN_FILE:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
    [ -z "$cached" ] || [ "$cached" = "${toolchain[0]}" ] || rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
    built=0
    build_preset "$name" sdl_layer || built=$?
    if [ $built -ne 0 ]; then
        echo "$name: the build failed (the logs are in $build)." >&2
        failed=1
        continue
    fi
    # The golden animations are tests of the build (tests/checks/golden_run.cmake).
    started=$SECONDS
    if run_job "${hide[@]}" ctest --test-dir "$build" -L '^golden$' --no-tests=error --output-on-failure \
        >"$build/golden.log" 2>&1; then
        echo "   $name: the golden animations at $(golden_sizes), call for call ($(( SECONDS - started )) s)"
    else
        echo "$name: the golden animations failed (the whole log is $build/golden.log):" >&2
        # What each failed check said.
        sed -n '/^CMake Error/,/^$/{/^CMake Error/d;/^$/d;s/^ */    /;p}' "$build/golden.log" >&2
        failed=1
    fi
done
[ $failed -eq 0 ] || exit 1
[ ${#set_aside[@]} -gt 0 ] || exit 0
printf 'not proven here: %s\n' "${set_aside[@]}"
exit 77
