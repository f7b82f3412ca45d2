#!/usr/bin/env bash
# Builds the project and runs the whole test suite through CTest, headless:
# the programs run with SDL's offscreen driver and in private Xvfb servers.
set -euo pipefail
source "$(dirname "$0")/scripts/setup.sh"

ensure_packages "${build_packages[@]}" libgtest-dev libx11-dev xvfb

build_project "$project_root/build"
# The tests start their own X servers; a desktop's display is not used.
unset DISPLAY WAYLAND_DISPLAY
ctest --test-dir "$project_root/build" --output-on-failure -j "$(( $(nproc) * 2 ))"
