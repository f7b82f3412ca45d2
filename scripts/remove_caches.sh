#!/usr/bin/env bash
# Removes everything the commands keep in the user's cache folder,
# ${XDG_CACHE_HOME:-~/.cache}/sdl-drawings: the other architectures'
# sysroots and the Debian releases' roots. Without root, the roots' files
# belong to the user's subordinate ids (they were made in a user namespace,
# where they are root's), which the user cannot remove: they are removed
# from such a namespace first.
#   scripts/remove_caches.sh
# Run by sh (as in "sh remove_caches.sh"), the script starts again under bash.
[ -n "${BASH_VERSION:-}" ] || exec bash "$0" "$@"
set -euo pipefail
if [ $# -gt 0 ]; then
    echo "usage: $0" >&2
    echo "$0: unknown argument \"$1\"" >&2
    exit 2
fi

cache=${XDG_CACHE_HOME:-$HOME/.cache}/sdl-drawings
if [ ! -e "$cache" ]; then
    echo "Nothing to remove: there is no $cache."
    exit 0
fi
# The roots' files, as their owner: what is in each root's folder. The
# folders themselves are the user's to remove. Their owner may not pass
# through the folders above the cache (a home that only its user may
# enter): it starts in the roots' folder, which the user enters first.
if [ "$(id -u)" -ne 0 ] && [ -d "$cache/roots" ] &&
    [ -n "$(find "$cache/roots" -mindepth 1 -maxdepth 1 ! -user "$(id -u)" -print -quit)" ]; then
    if ! env -C "$cache/roots" unshare --map-auto --setuid 0 --setgid 0 find . -mindepth 2 -delete; then
        echo "$0: could not remove the roots' files in $cache/roots (they belong to your subordinate ids)." >&2
        exit 1
    fi
fi
rm -rf "$cache"
echo "Removed $cache."
