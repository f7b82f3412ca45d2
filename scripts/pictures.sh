#!/usr/bin/env bash
# Records what the programs really show and writes the pictures in docs/:
# landscape.png, its one presented frame, and snakes.gif, the 50 frames of
# snakes at 1920 x 1080, 100 ms apart. The test-only SDL layer reads each
# frame back from the renderer just before it is presented; the programs run
# with SDL's offscreen driver. ImageMagick turns each frame into a GIF of its
# own and gifsicle joins them, so no step holds all 50 full frames at once.
# Run by sh (as in "sh pictures.sh"), the script starts again under bash.
[ -n "${BASH_VERSION:-}" ] || exec bash "$0" "$@"
set -euo pipefail
# shellcheck source=scripts/setup.sh
source "$(dirname "$(realpath "$0")")/setup.sh"

ensure_needs build pictures
build=$(preset_dir run)
build_preset run sdl_layer || exit 1
link_layer "$build"

make_scratch_dir
work=$scratch
for program in snakes landscape; do
    mkdir -p "$work/$program"
    run_job env SDL_VIDEODRIVER=offscreen XDG_RUNTIME_DIR="$work" LD_PRELOAD="$layer" \
        LAYER_CAPTURE="$work/$program" LAYER_DISPLAY=1920x1080 LAYER_NO_DELAY=1 \
        "$build/$program/$program" >/dev/null
done

mkdir -p "$project_root/docs"
# Without date chunks, so that the same picture gives the same file.
convert "$work/landscape/frame-000.ppm" -define png:exclude-chunks=date,time "$project_root/docs/landscape.png"
for frame in "$work"/snakes/frame-*.ppm; do
    convert "$frame" "${frame%.ppm}.gif"
done
gifsicle --no-warnings --delay 10 --loopcount=forever -O2 "$work"/snakes/frame-*.gif >"$project_root/docs/snakes.gif"
frames=("$work"/snakes/*.gif)
echo "Wrote docs/landscape.png and docs/snakes.gif (${#frames[@]} frames)."
