#!/usr/bin/env bash
# Builds the project and runs its programs: ./run.sh runs snakes and then
# landscape, ./run.sh snakes or ./run.sh landscape runs one of them.
# On a desktop they open on the user's display. With no display they run in a
# private Xvfb server, and a PNG screenshot of each window is left in build/.
set -euo pipefail
source "$(dirname "$0")/scripts/setup.sh"

programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=(snakes landscape)
for program in "${programs[@]}"; do
    case "$program" in
        snakes | landscape) ;;
        *) echo "usage: $0 [snakes] [landscape]" >&2; exit 2 ;;
    esac
done

headless=yes
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    headless=no
fi
if [ $headless = yes ]; then
    ensure_packages "${build_packages[@]}" xvfb x11-utils imagemagick
else
    ensure_packages "${build_packages[@]}"
fi
build=$project_root/build
build_project "$build"

title_of() { case "$1" in snakes) echo "Premier dessin" ;; landscape) echo "Tarvenne" ;; esac; }
# How long after its window appears the program has drawn what it shows.
settle_of() { case "$1" in snakes) echo 2.5 ;; landscape) echo 1 ;; esac; }

if [ $headless = no ]; then
    for program in "${programs[@]}"; do
        echo "== $program"
        "$build/$program/$program"
    done
    exit 0
fi

# Headless: a private X server, picking its own free display number.
start_xvfb 1920x1080
runtime=$(mktemp -d)
trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR=$runtime
echo "No display: running in Xvfb on $DISPLAY (1920 x 1080)."

status=0
for program in "${programs[@]}"; do
    echo "== $program"
    "$build/$program/$program" &
    pid=$!
    title=$(title_of "$program")
    picture=$build/$program.png
    window=
    for _ in $(seq 100); do
        window=$(xwininfo -name "$title" 2>/dev/null | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p') || true
        [ -n "$window" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ -n "$window" ]; then
        sleep "$(settle_of "$program")"
        import -window "$window" "$picture" && echo "Screenshot of \"$title\": $picture"
    else
        echo "No window \"$title\" appeared." >&2
    fi
    wait "$pid" || status=$?
done
exit $status
