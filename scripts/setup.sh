# Shared by run.sh and test.sh: installs the Debian packages that are missing
# and builds the project with CMake. Sourced, not run.

# ensure_packages PKG...: installs those of PKG that are not installed yet,
# as root or through sudo; otherwise stops and names them.
ensure_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local as_root=()
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then
            as_root=(sudo)
        else
            echo "These Debian packages are missing: ${missing[*]}" >&2
            echo "Install them as root (apt-get install ${missing[*]}) and run this again." >&2
            exit 1
        fi
    fi
    echo "Installing ${missing[*]} ..."
    if ! { "${as_root[@]}" apt-get update -qq &&
           DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null; }; then
        echo "Could not install: ${missing[*]}. Install them as root and run this again." >&2
        exit 1
    fi
}

# What building needs, and what the programs need to draw with OpenGL
# (Mesa's software drivers, for GLX under X and EGL headless).
build_packages=(cmake make g++ libsdl2-dev libgl1-mesa-dri libegl-mesa0)

# build_project DIR [CMAKE ARGS...]: configures and builds into DIR.
build_project() {
    local dir=$1
    shift
    cmake -S "$project_root" -B "$dir" "$@" >/dev/null || exit 1
    cmake --build "$dir" -j "$(nproc)" >/dev/null || { cmake --build "$dir" 2>&1 | tail -40; exit 1; }
}

# start_xvfb SIZE: starts a private Xvfb with one screen of SIZE (such as
# 1920x1080) on a display number it picks itself, exports DISPLAY and sets
# xvfb_pid. The caller stops it.
start_xvfb() {
    exec 3< <(Xvfb -displayfd 1 -screen 0 "$1x24" -nolisten tcp 2>/dev/null & echo "pid $!")
    read -r _ xvfb_pid <&3
    local number
    read -r number <&3
    export DISPLAY=:$number
}

project_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
