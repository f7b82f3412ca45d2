# Shared by run.sh, test.sh and the other scripts: installs the Debian
# packages that are missing, builds the project with CMake, starts a private
# X server, and makes the script stop at once on Ctrl-C or SIGTERM, ending
# what it started and removing its scratch folders. Sourced, not run.

project_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# What the script started and what it made, ended and removed when it ends.
started_groups=()
scratch_dirs=()

# stop_group PID: ends the process group that PID leads, and all in it:
# SIGTERM, then SIGKILL for whatever is left after a second.
stop_group() {
    kill -TERM -- "-$1" 2>/dev/null || return 0
    local _
    for _ in 1 2 3 4 5 6 7 8 9 10; do
        kill -0 -- "-$1" 2>/dev/null || return 0
        sleep 0.1
    done
    kill -KILL -- "-$1" 2>/dev/null || true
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
    trap - INT TERM
    echo "$(basename "$0"): interrupted; stopping what it started." >&2
    clean_up
    exit "$1"
}

trap clean_up EXIT
trap 'on_signal 130' INT
trap 'on_signal 143' TERM

# make_scratch_dir: makes a new folder, removed when the script ends, and
# sets scratch to it.
make_scratch_dir() {
    scratch=$(mktemp -d)
    scratch_dirs+=("$scratch")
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

# run_job CMD...: runs CMD as start_group does and waits for it; returns its
# status. A signal interrupts the wait at once.
run_job() {
    start_group "$@"
    local pid=$started_pid status=0
    wait "$pid" || status=$?
    forget_group "$pid"
    return "$status"
}

# ensure_packages PKG...: installs those of PKG that are not installed yet,
# as root or through sudo; otherwise stops and names them. PKG may name an
# architecture (libsdl2-dev:arm64) that ensure_architectures added.
ensure_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    as_root_or_stop "${missing[@]}"
    echo "Installing ${missing[*]} ..."
    if ! { run_job "${as_root[@]}" apt-get update -qq &&
           run_job env DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null; }; then
        echo "Could not install: ${missing[*]}. Install them as root and run this again." >&2
        exit 1
    fi
}

# ensure_architectures ARCH...: lets dpkg install packages of these Debian
# architectures next to the machine's own (multiarch).
ensure_architectures() {
    local arch known
    known=" $(dpkg --print-architecture) $(dpkg --print-foreign-architectures | tr '\n' ' ') "
    for arch in "$@"; do
        case "$known" in *" $arch "*) continue ;; esac
        as_root_or_stop "(the $arch architecture: dpkg --add-architecture $arch)"
        echo "Adding the $arch architecture ..."
        "${as_root[@]}" dpkg --add-architecture "$arch" || { echo "Could not add the $arch architecture." >&2; exit 1; }
        known="$known$arch "
    done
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
build_packages=(cmake make g++ libsdl2-dev libgl1-mesa-dri libegl-mesa0)

# build_project DIR [CMAKE ARGS...]: configures and builds into DIR, quietly
# unless something fails; what the steps said stays in DIR/configure.log and
# DIR/build.log. With CI=true warnings are errors.
build_project() {
    local dir=$1
    shift
    local ci=()
    [ "${CI:-}" = true ] && ci=(-DWARNINGS_AS_ERRORS=ON)
    mkdir -p "$dir"
    run_job cmake -S "$project_root" -B "$dir" "${ci[@]}" "$@" >"$dir/configure.log" || exit 1
    run_job cmake --build "$dir" -j "$(nproc)" >"$dir/build.log" 2>&1 || { tail -40 "$dir/build.log"; exit 1; }
}

# resolution_block W H: what snakes prints on a display of W x H pixels.
resolution_block() { printf 'R\303\251solution \303\251cran\n\tw : %s\n\th : %s\n' "$1" "$2"; }

# start_xvfb SIZE: starts a private Xvfb with one screen of SIZE (such as
# 1920x1080) on a display number it picks itself, checks that it answers,
# and exports DISPLAY. It is stopped when the script ends. Needs xvfb and
# x11-utils.
start_xvfb() {
    make_scratch_dir
    local dir=$scratch number= _
    start_group Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log"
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

# check_x_display DISPLAY: whether an X server answers on DISPLAY.
check_x_display() {
    timeout 10 xdpyinfo -display "$1" >/dev/null 2>&1
}
