#!/usr/bin/env bash
# Builds the project and runs its programs: ./run.sh runs snakes and then
# landscape, ./run.sh snakes or ./run.sh landscape runs one of them.
# On a desktop they open on the user's display (X11 through DISPLAY, or
# Wayland through WAYLAND_DISPLAY alone), once it is checked to answer (and,
# on Wayland, to offer the input seat that SDL needs). With no display they
# run in a private Xvfb server, and a PNG screenshot of each window is left
# in build/. Ctrl-C stops everything at once.
# Run by sh (as in "sh run.sh"), the script starts again under bash.
[ -n "${BASH_VERSION:-}" ] || exec bash "$0" "$@"
set -euo pipefail
# shellcheck source=scripts/setup.sh
source "$(dirname "$(realpath "$0")")/scripts/setup.sh"

usage() { echo "usage: $0 [snakes] [landscape]"; }
programs=()
for argument in "$@"; do
    case "$argument" in
        snakes | landscape) programs+=("$argument") ;;
        -h | --help) usage; exit 0 ;;
        *) usage >&2; echo "$0: \"$argument\" is neither a program of the project nor an option." >&2; exit 2 ;;
    esac
done
[ ${#programs[@]} -gt 0 ] || programs=(snakes landscape)

# The display to use, checked before anything is built. SDL is then told
# which driver to take, so that it cannot quietly fall back to drawing
# nowhere.
if [ -n "${DISPLAY:-}" ]; then
    where=x11
elif [ -n "${WAYLAND_DISPLAY:-}" ]; then
    where=wayland
else
    where=xvfb
fi
# wayland_socket: the socket of WAYLAND_DISPLAY, or nothing when
# XDG_RUNTIME_DIR, where it lives, is not set.
wayland_socket() {
    if [ "${WAYLAND_DISPLAY#/}" != "$WAYLAND_DISPLAY" ]; then
        echo "$WAYLAND_DISPLAY"
    elif [ -n "${XDG_RUNTIME_DIR:-}" ]; then
        echo "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY"
    fi
}
# no_x_server: whether DISPLAY names a display of this machine
# (":N") where no X server listens: it has no socket, in the file system or
# the abstract namespace, as /proc/net/unix lists them.
no_x_server() {
    local number
    number=$(sed -n 's/^\(unix\)\{0,1\}:\([0-9]*\)\(\.[0-9]*\)\{0,1\}$/\2/p' <<<"$DISPLAY")
    [ -n "$number" ] && ! x_server_listens "$number"
}
# no_x_display: says that no X server answers on DISPLAY, with the advice
# that holds: the Wayland display, when its socket is there, or a private Xvfb.
no_x_display() {
    local advice="Unset DISPLAY to run in a private Xvfb." socket
    if [ -n "${WAYLAND_DISPLAY:-}" ]; then
        socket=$(wayland_socket)
        if [ -n "$socket" ] && [ -S "$socket" ]; then
            advice="Unset DISPLAY to run on the Wayland display $WAYLAND_DISPLAY, or unset both to run in a private Xvfb."
        else
            advice="Unset DISPLAY, and WAYLAND_DISPLAY (no compositor has a socket there either), to run in a private Xvfb."
        fi
    fi
    echo "Cannot use the display $DISPLAY: no X server answers there. $advice" >&2
    exit 1
}
# Whatever can be told about the display without installing anything is
# told first.
case $where in
    x11)
        ! no_x_server || no_x_display
        ensure_needs build run-x11
        check_x_display "$DISPLAY" || no_x_display
        ;;
    wayland)
        socket=$(wayland_socket)
        if [ -z "$socket" ]; then
            echo "Cannot use the Wayland display $WAYLAND_DISPLAY: XDG_RUNTIME_DIR, where its socket lives, is not set." >&2
            exit 1
        fi
        if [ ! -S "$socket" ]; then
            echo "Cannot use the Wayland display $WAYLAND_DISPLAY: there is no socket at $socket." >&2
            exit 1
        fi
        ensure_needs build run-wayland
        # The compositor's globals: it answers, and it offers an input seat,
        # without which this SDL crashes as it starts.
        make_scratch_dir
        if ! run_job timeout 10 wayland-info >"$scratch/globals" 2>&1; then
            echo "Cannot use the Wayland display $WAYLAND_DISPLAY: no compositor answers at $socket." >&2
            exit 1
        fi
        if ! grep -q "interface: 'wl_seat'" "$scratch/globals"; then
            echo "Cannot use the Wayland display $WAYLAND_DISPLAY: the compositor has no input seat (wl_seat)," \
                "which SDL cannot run without." >&2
            exit 1
        fi
        ;;
    xvfb) ensure_needs build run-xvfb ;;
esac
build=$(preset_dir run)
build_preset run || exit 1

# Without SDL's own signal handlers a Ctrl-C or SIGTERM ends a program at
# once; with them it would only post a quit event that the programs never
# read.
export SDL_NO_SIGNAL_HANDLERS=1
if [ $where != xvfb ]; then
    export SDL_VIDEODRIVER=$where
    status=0
    for program in "${programs[@]}"; do
        echo "== $program"
        run_job "$build/$program/$program" || status=$?
        [ $status -eq 0 ] || break
    done
    exit $status
fi

title_of() { case "$1" in snakes) echo "Premier dessin" ;; landscape) echo "Tarvenne" ;; esac; }
window_named() { xwininfo -name "$1" 2>/dev/null | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p' || true; }
# How long after its window appears the program has drawn what it shows.
settle_of() { case "$1" in snakes) echo 2.5 ;; landscape) echo 1 ;; esac; }

# Headless: a private X server, picking its own free display number.
start_xvfb 1920x1080
make_scratch_dir
export XDG_RUNTIME_DIR=$scratch SDL_VIDEODRIVER=x11
echo "No display: running in Xvfb on $DISPLAY (1920 x 1080)."

status=0
for program in "${programs[@]}"; do
    echo "== $program"
    start_group "$build/$program/$program"
    pid=$started_pid
    title=$(title_of "$program")
    picture=$build/$program.png
    # Wait for the window, give the program time to draw, then look it up
    # again: landscape's first window is replaced by one with OpenGL.
    window=
    for _ in $(seq 100); do
        window=$(window_named "$title")
        [ -n "$window" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ -n "$window" ]; then
        run_job sleep "$(settle_of "$program")"
        window=$(window_named "$title")
    fi
    if [ -n "$window" ] && run_job import -window "$window" "$picture"; then
        echo "Screenshot of \"$title\": $picture"
    else
        echo "No window \"$title\" to take a screenshot of." >&2
    fi
    wait_group "$pid" || status=$?
    if [ $status -ne 0 ]; then
        echo "$program failed (status $status)." >&2
        break
    fi
done
exit $status
