# shellcheck shell=bash
# Shared by run.sh, test.sh and the other scripts: installs the Debian
# packages that are missing, builds the project with CMake, starts a private
# X server, and makes the script stop at once on Ctrl-C or SIGTERM, ending
# what it started and removing its scratch folders. Sourced, not run.

project_root=$(cd "$(dirname "$(realpath "${BASH_SOURCE[0]}")")/.." && pwd)

# The script's own standard error, kept for the messages of a Ctrl-C that
# arrives while a step's output goes to a log file.
exec {script_stderr}>&2
# Its standard input, or /dev/null when it has none, for apt, which runs in
# the background of the script.
{ exec {script_stdin}<&0; } 2>/dev/null || exec {script_stdin}</dev/null

# What the script started and what it made, ended and removed when it ends.
started_groups=()
scratch_dirs=()

# stop_group PID: ends the process group that PID leads, and all in it:
# SIGTERM, then SIGKILL for whatever is left after a second. Just after
# start_group, PID may not have made its group yet (setsid has not run):
# the group is then waited for, as it comes a moment later.
stop_group() {
    local _
    for _ in 1 2 3 4 5 6 7 8 9 10; do
        if kill -TERM -- "-$1" 2>/dev/null; then
            nap
            kill -0 -- "-$1" 2>/dev/null || return 0
        elif still_starting "$1"; then
            nap
        else
            return 0
        fi
    done
    kill -KILL -- "-$1" 2>/dev/null || true
}

# nap: waits a tenth of a second.
nap() { sleep 0.1; }

# still_starting PID: whether PID runs but has not yet made a group of its
# own (an ended PID that nobody has waited for yet does not run).
still_starting() {
    local stat
    { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 1
    stat=${stat##*) }
    [ "${stat%% *}" != Z ]
}

clean_up() {
    local i dir
    # The latest first: a program before the X server it draws on.
    for ((i = ${#started_groups[@]} - 1; i >= 0; i--)); do
        stop_group "${started_groups[$i]}"
    done
    started_groups=()
    for dir in "${scratch_dirs[@]}"; do
        rm -rf "$dir"
    done
    scratch_dirs=()
}

on_signal() {
    # Once: a Ctrl-C that reaches a script run by run_here, and then the
    # SIGTERM that its caller passes on, stop it once and completely.
    trap '' INT TERM
    echo "$(basename "$0"): interrupted; stopping what it started." >&"$script_stderr"
    if [ -n "$here_pid" ]; then
        kill -TERM "$here_pid" 2>/dev/null || true
        wait "$here_pid" || true
        here_pid=
    fi
    if [ -n "$apt_pid" ]; then
        # apt is never killed: it got the terminal's Ctrl-C, if any, and
        # stops itself; it is waited for, however long that takes.
        echo "$(basename "$0"): waiting for apt to finish ..." >&"$script_stderr"
        wait "$apt_pid" || true
        apt_pid=
        apt_interrupted=yes
    fi
    if [ "$apt_interrupted" = yes ]; then
        say_if_dpkg_interrupted >&"$script_stderr" || true
    fi
    clean_up
    exit "$1"
}

trap clean_up EXIT
trap 'on_signal 130' INT
trap 'on_signal 143' TERM

# make_scratch_dir: makes a new folder, removed when the script ends, and
# sets scratch to it.
make_scratch_dir() {
    scratch=$(new_temp -d) || exit 1
    scratch_dirs+=("$scratch")
}

# new_temp [-d] [TEMPLATE]: mktemp's new file or folder; when none can be
# made, says where and stops the script.
new_temp() {
    local made
    if ! made=$(mktemp "$@" 2>/dev/null); then
        local where=${TMPDIR:-/tmp}
        [ $# -eq 0 ] || [ "${!#}" = -d ] || where=$(dirname "${!#}")
        echo "$(basename "$0"): cannot make a scratch file or folder in $where." >&2
        exit 1
    fi
    echo "$made"
}

# set_aside WHAT: names WHAT as something this run could not prove, here and
# in the file that SET_ASIDE names, if any, whence test.sh's last line.
set_aside() {
    echo "   not proven: $1"
    [ -z "${SET_ASIDE:-}" ] || echo "$1" >>"$SET_ASIDE"
}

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

# start_group CMD...: starts CMD in the background in a session and process
# group of its own, and sets started_pid. Ctrl-C reaches the script, not
# CMD; the script then ends CMD with everything CMD started.
start_group() {
    setsid "$@" &
    started_pid=$!
    started_groups+=("$started_pid")
}

# forget_group PID: PID has ended and was waited for.
forget_group() {
    local kept=() pid
    for pid in "${started_groups[@]}"; do
        [ "$pid" = "$1" ] || kept+=("$pid")
    done
    started_groups=("${kept[@]}")
}

# wait_group PID: waits for CMD that start_group started as PID and returns
# its status. A signal interrupts the wait at once.
wait_group() {
    local status=0
    wait "$1" || status=$?
    forget_group "$1"
    return "$status"
}

# run_job CMD...: runs CMD as start_group does and waits for it; returns its
# status.
run_job() {
    start_group "$@"
    wait_group "$started_pid"
}

# run_here CMD...: runs CMD, another of the project's scripts, in the
# script's own process group, with its terminal and standard input (a sudo
# in CMD can ask for a password, and a Ctrl-C from the terminal reaches CMD,
# which stops what it started), and waits for it; returns its status. A
# signal that reaches the script alone is passed on to CMD as SIGTERM, and
# CMD is waited for.
here_pid=
run_here() {
    env --default-signal=INT "$@" <&"$script_stdin" &
    here_pid=$!
    local status=0
    wait "$here_pid" || status=$?
    here_pid=
    return "$status"
}

# run_apt ARGS...: runs apt-get ARGS as root (through sudo when needed) and
# waits for it. It runs in the script's own process group, with the
# terminal: sudo can ask for a password, and a Ctrl-C from the terminal
# reaches apt as it would reach any program in the foreground, with SIGINT's
# default restored. apt then stops itself, and so does the script, once apt
# has ended:
# - a Ctrl-C or SIGTERM that reaches the script is acted on then
#   (on_signal);
# - a sudo that runs apt in a terminal of its own (Debian's use_pty) passes
#   the Ctrl-C to apt alone: apt then ends by the signal, or, when dpkg was
#   running, says that the operation was interrupted and ends well.
# sudo resets the environment, so the variables are given to env as root;
# apt's messages are in English, so that the script can read them. What apt
# said on its standard error stays in the file apt_said.
apt_pid=
apt_interrupted=no
run_apt() {
    local said
    said=$(new_temp) || exit 1
    scratch_dirs+=("$said")
    apt_said=$said
    # On a terminal apt shows its progress; in a log it stays short. It waits
    # for the lock of an install that another run started meanwhile.
    local quiet=(-qq) out=/dev/null
    if [ -t 1 ]; then
        quiet=()
        out=/dev/stdout
    fi
    "${as_root[@]}" env --default-signal=INT DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8 \
        apt-get "${quiet[@]}" -o DPkg::Lock::Timeout=600 "$@" <&"$script_stdin" >"$out" 2>"$said" &
    apt_pid=$!
    local status=0
    wait "$apt_pid" || status=$?
    apt_pid=
    cat "$said" >&2
    if [ $status -eq 130 ] || grep -q 'Operation was interrupted' "$said"; then
        apt_interrupted=yes
        on_signal 130
    fi
    return $status
}

# ensure_packages PKG...: installs those of Debian's packages PKG (each named
# once) that are not installed for the machine's own architecture, as root
# or through sudo; otherwise stops and names them. On a machine without
# Debian's package tools, looks for what the packages bring instead
# (ensure_installed).
ensure_packages() {
    if ! have_debian_packages; then
        ensure_installed "$@"
        return
    fi
    local missing=() tries=0
    missing_packages "$@"
    [ ${#missing[@]} -eq 0 ] && return 0

    as_root_or_stop "${missing[@]}"
    while :; do
        # An install under way (another run's, or any apt's) is waited for,
        # and may bring what is missing here.
        if dpkg_busy; then
            echo "Another install is running (apt or dpkg holds the package system's lock);" \
                "waiting for it to finish ..." >&2
            while dpkg_busy; do
                run_job sleep 1
            done
            missing_packages "$@"
            [ ${#missing[@]} -eq 0 ] && return 0
        fi
        if say_if_dpkg_interrupted >&2; then
            exit 1
        fi
        echo "Installing ${missing[*]} ..."
        if run_apt update && run_apt install -y --no-install-recommends "${missing[@]}"; then
            return 0
        fi
        # Another apt may have taken a lock just before this one: apt-get
        # update does not wait for its lock.
        if grep -q '^E: Could not get lock' "$apt_said" && [ $tries -lt 5 ]; then
            echo "Another install took the package system's lock first; trying again ..." >&2
            tries=$((tries + 1))
            run_job sleep 1
            continue
        fi
        say_if_dpkg_interrupted >&2 ||
            echo "Could not install: ${missing[*]} (sudo or apt-get said why, above). Install them and run this again." >&2
        exit 1
    done
}

# missing_packages PKG...: sets missing to those of PKG, each named once,
# that are not installed for the machine's own architecture.
missing_packages() {
    local pkg native
    local -A seen=()
    missing=()
    native=$(dpkg --print-architecture)
    for pkg in "$@"; do
        [ -z "${seen[$pkg]:-}" ] || continue
        seen[$pkg]=1
        if ! dpkg-query -W -f='${Architecture} ${Status}\n' "$pkg" 2>/dev/null |
            grep -Eq "^($native|all) install ok installed\$"; then
            missing+=("$pkg")
        fi
    done
}

# have_debian_packages: whether the machine has Debian's package tools.
have_debian_packages() {
    command -v dpkg >/dev/null 2>&1 && command -v dpkg-query >/dev/null 2>&1 && command -v apt-get >/dev/null 2>&1
}

# dpkg_busy: whether an apt or a dpkg holds one of the package system's
# locks, as /proc/locks (which every user may read) shows.
dpkg_busy() {
    local file inode
    for file in /var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock; do
        inode=$(stat -c %i "$file" 2>/dev/null) || continue
        grep -q ":$inode " /proc/locks 2>/dev/null && return 0
    done
    return 1
}

# ensure_installed PKG...: without Debian's package tools, looks for what
# the Debian packages PKG bring: programs on PATH, libraries where CMake
# finds them. Stops before anything is built when something is missing,
# naming it as any distribution's user knows it.
ensure_installed() {
    local pkg kind name what missing=() libraries=() library_names=() unchecked=
    local -A seen=()
    for pkg in "$@"; do
        while read -r kind name what; do
            if [ -z "$kind" ] || [ -n "${seen[$name]:-}" ]; then
                continue
            fi
            seen[$name]=1
            case $kind in
                program) command -v "$name" >/dev/null 2>&1 || missing+=("$name (a program)") ;;
                library) libraries+=("$name"); library_names+=("$what") ;;
            esac
        done < <(provided_by "$pkg")
    done
    # The libraries are looked for as the build looks for them, by CMake,
    # which needs itself and a C++ compiler for that.
    if [ ${#libraries[@]} -gt 0 ] && command -v cmake >/dev/null 2>&1 && command -v c++ >/dev/null 2>&1; then
        local probe i
        probe=$(new_temp -d) || exit 1
        scratch_dirs+=("$probe")
        run_job cmake -S "$project_root/cmake/libraries" -B "$probe" -DLIBRARIES="${libraries[*]}" \
            >"$probe/log" 2>&1 || true
        for i in "${!libraries[@]}"; do
            grep -q "^-- found ${libraries[$i]}\$" "$probe/log" || missing+=("${library_names[$i]} (a library)")
        done
    elif [ ${#libraries[@]} -gt 0 ]; then
        unchecked="Not looked for yet, as that takes CMake and a C++ compiler: $(printf '%s, ' "${library_names[@]}" |
            sed 's/, $//') (libraries)."
    fi
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Missing: $(printf '%s, ' "${missing[@]}" | sed 's/, $//')." >&2
    [ -z "${unchecked:-}" ] || echo "$unchecked" >&2
    echo "Install them with your distribution's packages and run this again." \
        "(On Debian, with dpkg and apt, this script would have installed them itself.)" >&2
    exit 1
}

# provided_by PKG: what the Debian package PKG brings that the scripts use,
# one "program NAME" or "library CMAKE-PACKAGE WHAT" a line; nothing for
# Mesa's drivers, which every distribution's OpenGL brings.
provided_by() {
    case "$1" in
        libsdl2-dev) echo "library SDL2 SDL2's development files" ;;
        libgtest-dev) echo "library GTest GoogleTest" ;;
        libx11-dev) echo "library X11 Xlib's development files" ;;
        libbenchmark-dev) echo "library benchmark Google Benchmark" ;;
        libgl1-mesa-dri | libegl-mesa0) ;;
        xvfb) echo "program Xvfb" ;;
        x11-utils) echo "program xdpyinfo"; echo "program xwininfo" ;;
        imagemagick) echo "program import" ;;
        wayland-utils) echo "program wayland-info" ;;
        time) echo "program /usr/bin/time" ;;
        bsdutils) echo "program script" ;;
        util-linux) echo "program flock"; echo "program setpriv"; echo "program unshare" ;;
        debian-archive-keyring) ;;
        *) echo "program $1" ;;
    esac
}

# say_if_dpkg_interrupted: whether dpkg was left with packages half installed
# or half configured; if so, says how to mend it.
# (dpkg --audit would say, but only to root; apt looks for dpkg's journal.)
say_if_dpkg_interrupted() {
    # A dpkg or apt at work is not an interrupted one.
    ! dpkg_busy || return 1
    local partial
    partial=$(dpkg-query -W -f='${db:Status-Status} ${binary:Package}\n' 2>/dev/null |
        awk '$1 ~ /^(half-installed|unpacked|half-configured|triggers-awaiting|triggers-pending)$/ { print $2 }' |
        tr '\n' ' ' || true)
    [ -n "$partial" ] || [ -n "$(ls -A /var/lib/dpkg/updates 2>/dev/null)" ] || return 1
    local sudo=
    [ "$(id -u)" -eq 0 ] || sudo="sudo "
    echo "dpkg was left interrupted, with packages not fully installed${partial:+ (${partial% })}." \
        "Mend it with \"${sudo}dpkg --configure -a\", then run this again."
}

# as_root_or_stop WHAT...: sets as_root to the command prefix that runs as
# root (nothing, or sudo); without either, stops and says what is missing.
as_root_or_stop() {
    as_root=()
    [ "$(id -u)" -eq 0 ] && return 0
    if command -v sudo >/dev/null 2>&1; then
        as_root=(sudo)
        return 0
    fi
    echo "These are missing: $*" >&2
    echo "Install them as root and run this again." >&2
    exit 1
}

# What building needs, and what the programs need to draw with OpenGL
# (Mesa's software drivers, for GLX under X and EGL headless).
# shellcheck disable=SC2034 # for the scripts that source this file
build_packages=(cmake make g++ libsdl2-dev libgl1-mesa-dri libegl-mesa0)

# take_lock FILE WHAT: takes FILE as a lock that one run at a time holds, and
# sets lock to its descriptor; closing that (exec {lock}>&-) lets it go. When
# another run holds it, says that another run is WHAT and waits for it; a
# signal interrupts the wait at once.
take_lock() {
    exec {lock}>"$1"
    flock -n "$lock" && return 0
    echo "Another run is $2; waiting for it to finish ..." >&2
    run_job flock "$lock"
}

# lock_build_dir DIR: makes DIR and takes its lock, so that one run at a time
# builds there (another waits), and sets lock to the lock's descriptor;
# stops with one line when DIR cannot be written.
lock_build_dir() {
    if ! mkdir -p "$1" 2>/dev/null || ! : 2>/dev/null >>"$1/.lock"; then
        echo "$(basename "$0"): the checkout cannot be written: $(id -un) may not make or write $1." >&2
        exit 1
    fi
    take_lock "$1/.lock" "building in $1"
}

# preset_dir PRESET: the folder that the CMake preset PRESET builds in, as
# CMakePresets.json names it.
preset_dir() {
    case $1 in
        run) echo "$project_root/build" ;;
        *) echo "$project_root/build-$1" ;;
    esac
}

# build_project DIR [CMAKE ARGS...]: configures and builds into DIR, quietly
# unless something fails; what the steps said stays in DIR/configure.log and
# DIR/build.log. Returns non-zero when a step fails. With CI=true warnings are
# errors, set at every configure and never left in the cache.
build_project() {
    local dir=$1
    shift
    local wae=OFF
    [ "${CI:-}" = true ] && wae=ON
    build_steps "$dir" cmake -S "$project_root" -B "$dir" -DCMAKE_COMPILE_WARNING_AS_ERROR=$wae "$@"
}

# build_preset PRESET [TARGET...]: configures and builds the CMake preset
# PRESET (CMakePresets.json), and then TARGETs, as build_project does.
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

# build_steps DIR CONFIGURE... [-- TARGET...]: build_project's steps, with
# CONFIGURE as the configure command.
build_steps() {
    local dir=$1 configure=() targets=()
    shift
    while [ $# -gt 0 ] && [ "$1" != -- ]; do configure+=("$1"); shift; done
    [ $# -gt 0 ] && shift
    for target in "$@"; do targets+=(--target "$target"); done
    local lock status=0
    lock_build_dir "$dir" || status=$?
    if [ $status -eq 0 ] && ! run_job "${configure[@]}" >"$dir/configure.log" 2>&1; then
        tail -40 "$dir/configure.log"
        status=1
    fi
    if [ $status -eq 0 ] && ! run_job cmake --build "$dir" -j "$(nproc)" >"$dir/build.log" 2>&1; then
        tail -40 "$dir/build.log"
        status=1
    fi
    if [ $status -eq 0 ] && [ ${#targets[@]} -gt 0 ] &&
        ! run_job cmake --build "$dir" -j "$(nproc)" "${targets[@]}" >>"$dir/build.log" 2>&1; then
        tail -40 "$dir/build.log"
        status=1
    fi
    exec {lock}>&-
    return $status
}

# resolution_block W H: what snakes prints on a display of W x H pixels.
resolution_block() { printf 'R\303\251solution \303\251cran\n\tw : %s\n\th : %s\n' "$1" "$2"; }

# start_xvfb SIZE: starts a private Xvfb with one screen of SIZE (such as
# 1920x1080) on a display number it picks itself, checks that it answers,
# and exports DISPLAY. It is stopped when the script ends. Needs xvfb and
# x11-utils.
start_xvfb() {
    make_scratch_dir
    local dir=$scratch number='' _
    # -noreset: the server would otherwise reset each time its last client
    # leaves, such as the check below, and refuse a program starting then.
    start_group Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/xvfb.log"
    local pid=$started_pid
    for _ in $(seq 100); do
        number=$(head -n 1 "$dir/display")
        [ -n "$number" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$number" ] || ! check_x_display ":$number"; then
        echo "Could not start a private Xvfb server${number:+ on display :$number}. Xvfb said:" >&2
        sed 's/^/    /' "$dir/xvfb.log" >&2
        exit 1
    fi
    export DISPLAY=:$number
}

# check_x_display DISPLAY: whether an X server answers on DISPLAY within 10 s.
check_x_display() {
    run_job timeout 10 xdpyinfo -display "$1" >/dev/null 2>&1
}
