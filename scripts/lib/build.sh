# shellcheck shell=bash
# Building the project: the CMake presets and their folders, one run at a
# time in each; the copy of the checkout; the test layer's link. Sourced, not
# run; needs processes.sh.
# shellcheck disable=SC2154 # its variables come from, or go to, the other parts that scripts/setup.sh sources

# link_layer BUILD: sets layer to a path of BUILD's test-only SDL layer that
# LD_PRELOAD can carry. LD_PRELOAD splits its list at spaces and colons, so
# the layer is reached through a link in a scratch folder whose path has
# neither.
link_layer() {
    local base=${TMPDIR:-/tmp}
    case "$base" in *[[:space:]:]*) base=/tmp ;; esac
    local dir
    dir=$(new_temp -d "$base/sdl-layer.XXXXXX") || exit 1
    scratch_dirs+=("$dir")
    ln -s "$1/tests/libsdl_layer.so" "$dir/libsdl_layer.so"
    # shellcheck disable=SC2034 # for the scripts that source this file
    layer=$dir/libsdl_layer.so
}

# copy_checkout DIR: copies the checkout's files as they are in the work tree
# into DIR: tracked files, committed or not, and new ones that git does not
# ignore; a tracked file deleted in the work tree is left out, as it is gone.
# The copy is a git repository of its own holding those files, as the format
# gate asks git for them.
copy_checkout() {
    mkdir -p "$1"
    (cd "$project_root" && git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' file; do
            [ ! -e "$file" ] && [ ! -L "$file" ] || printf '%s\0' "$file"
        done | xargs -0 -r cp -P -p --parents -t "$1")
    git -C "$1" init -q
    git -C "$1" add -A
}

# take_lock FILE WHAT: takes FILE as a lock that one run at a time holds,
# until the script ends or release_lock ends its holder (lock_holder): a
# flock of its own, in a group of its own, so that none of the script's
# other processes holds the lock, or keeps it after the script. When
# another run holds it, says that another run is WHAT and waits for it; a
# signal interrupts the wait at once.
take_lock() {
    if ! flock -n "$1" true 2>/dev/null; then
        # Said to the user even while the step's output goes to a log.
        echo "Another run is $2; waiting for it to finish ..." >&"${script_stderr:-2}"
    fi
    local taken
    # shellcheck disable=SC2016 # the inner sh expands its own arguments
    exec {taken}< <(exec setsid flock "$1" sh -c 'echo taken && exec sleep 2147483647')
    lock_holder=$!
    started_groups+=("$lock_holder")
    # It holds nothing else, and is ended at once.
    give_patience 0 "$lock_holder"
    read -r _ <&"$taken" || true
    exec {taken}<&-
}

# release_lock PID: lets go of the lock that take_lock took, whose holder is
# PID.
release_lock() {
    stop_group "$1"
    forget_group "$1"
}

# writable_dir DIR: makes DIR, and stops with one line when it cannot be
# written, said to the user also while a gate's output goes to its log.
writable_dir() {
    if ! mkdir -p "$1" 2>/dev/null || ! : 2>/dev/null >>"$1/.lock"; then
        echo "$(basename "$0"): the checkout cannot be written: $(id -un) may not make or write $1." >&"${script_stderr:-2}"
        exit 1
    fi
}

# lock_build_dir DIR: makes DIR and takes its lock, which the script holds
# until it ends, so that one run at a time builds and tests there (another
# waits); stops with one line when DIR cannot be written.
lock_build_dir() {
    writable_dir "$1"
    take_lock "$1/.lock" "building in $1"
}

# architectures: the CMake presets of the other architectures, one name a
# line: the configure presets that inherit "other-architecture" or
# "emulated", in CMakePresets.json and in a user's own CMakeUserPresets.json.
# Needs jq.
architectures() {
    local file
    for file in "$project_root/CMakePresets.json" "$project_root/CMakeUserPresets.json"; do
        [ ! -f "$file" ] ||
            jq -r '.configurePresets[]? | select(.hidden != true) | select(.inherits == ["other-architecture"] or .inherits == ["emulated"])
                | .name' "$file"
    done
}

# arch_toolchain PRESET: the toolchain file that the architecture's preset
# PRESET names, and for an emulated one, "-DDEBIAN_ARCH=PRESET" after it, as
# its preset sets it: one word a line. Needs jq.
arch_toolchain() {
    local file
    for file in "$project_root/CMakePresets.json" "$project_root/CMakeUserPresets.json"; do
        [ -f "$file" ] || continue
        jq -e -r --arg name "$1" --arg root "$project_root" '.configurePresets[]? | select(.name == $name)
            | if .inherits == ["emulated"] then "\($root)/cmake/emulated.cmake", "-DDEBIAN_ARCH=\($name)"
              else .toolchainFile | sub("\\$\\{sourceDir\\}"; $root) end' "$file" && return 0
    done
    return 1
}

# preset_dir PRESET: the folder that the CMake preset PRESET builds in, as
# CMakePresets.json names it. Needs jq for any but run.
preset_dir() {
    local known
    [ "$1" != run ] || { echo "$project_root/build"; return; }
    known=$(architectures)
    if grep -qx -- "$1" <<<"$known"; then
        echo "$project_root/build-arch-$1"
    else
        echo "$project_root/build-$1"
    fi
}

# build_preset PRESET [TARGET...]: configures and builds the CMake preset
# PRESET (CMakePresets.json) in its folder, and then TARGETs, quietly unless
# something fails; what the steps said stays in the folder's configure.log
# and build.log. Returns non-zero when a step fails. With CI=true warnings
# are errors, as the presets set at every configure.
build_preset() {
    local preset=$1 version
    shift
    # Presets of version 6 came with CMake 3.25, Debian 12's.
    version=$(cmake --version | sed -n '1s/^cmake version \([0-9]*\.[0-9]*\).*/\1/p')
    if [ "$(printf '%s\n' 3.25 "$version" | sort -V | head -n 1)" != 3.25 ]; then
        echo "$(basename "$0"): this needs CMake 3.25 or later, for its presets; this is CMake ${version:-of an unknown version}." >&2
        exit 1
    fi
    build_steps "$(preset_dir "$preset")" cmake -S "$project_root" --preset "$preset" -- "$@"
}

# build_steps DIR CONFIGURE... [-- TARGET...]: build_preset's steps in DIR,
# with CONFIGURE as the configure command.
build_steps() {
    local dir=$1 configure=() targets=()
    shift
    while [ $# -gt 0 ] && [ "$1" != -- ]; do configure+=("$1"); shift; done
    [ $# -gt 0 ] && shift
    # The default targets, and those named.
    [ $# -eq 0 ] || targets=(--target all "$@")
    local status=0
    lock_build_dir "$dir"
    if ! run_job "${configure[@]}" >"$dir/configure.log" 2>&1; then
        tail -40 "$dir/configure.log"
        status=1
    fi
    if [ $status -eq 0 ] && ! run_job cmake --build "$dir" -j "$(nproc)" "${targets[@]}" >"$dir/build.log" 2>&1; then
        tail -40 "$dir/build.log"
        status=1
    fi
    return $status
}

