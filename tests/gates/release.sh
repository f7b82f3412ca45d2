#!/usr/bin/env bash
# Every gate of ./test.sh on another Debian release, RELEASE, run natively in
# a fresh root of that release: Debian 12 (bookworm), Debian 13 (trixie) or
# testing, where SDL2 is sdl2-compat over SDL 3. A new user of that release
# is played: mmdebstrap makes Debian's minimal system with apt, copies the
# checkout (with its uncommitted changes) into it, and its hooks run the
# checkout's ./test.sh --quick and then its ./test.sh there, which install
# what they need themselves. The root is thrown away when they end; apt's
# downloaded packages are kept in the user's cache for the next run, and the
# gates' logs in build-logs/RELEASE/. What they could not prove there is
# named ("not proven here: on RELEASE, ..."), and the gate passes when every
# gate that could run there passed. The release's own package gate is a
# skip in there: it is run from this machine
# (tests/gates/package.sh RELEASE), as a root cannot make the user
# namespaces that sbuild takes. Without root, mmdebstrap works in a user
# namespace (which takes subordinate ids in /etc/subuid and /etc/subgid).
#   tests/gates/release.sh bookworm | trixie | testing
# Run by sh (as in "sh release.sh"), the script starts again under bash.
[ -n "${BASH_VERSION:-}" ] || exec bash "$0" "$@"
set -euo pipefail
# shellcheck source=scripts/setup.sh
source "$(dirname "$(realpath "$0")")/../../scripts/setup.sh"

usage() { echo "usage: $0 bookworm | trixie | testing"; }
if [ $# -ne 1 ] || unknown_release "$1" >/dev/null; then
    usage >&2
    [ $# -eq 0 ] || echo "$0: unknown argument \"$*\"" >&2
    exit 2
fi
release=$1
if ! have_debian_packages; then
    echo "not proven here: the gates on $release (its root is made by Debian's package tools, and this machine has no dpkg and apt)"
    exit 77
fi
# shellcheck source=scripts/lib/roots.sh
source "$project_root/scripts/lib/roots.sh"
needs=(releases)
[ "$(id -u)" -eq 0 ] || needs+=(roots-user)
ensure_needs "${needs[@]}"
prepare_roots
mode=root
[ "$(id -u)" -eq 0 ] || mode=unshare
name=$(name_of "$release")
take_lock "$cache/$release.lock" "using the $name root"
archives=$cache/$release-archives
logs=$project_root/build-logs/$release
mkdir -p "$archives" "$logs"
make_scratch_dir
work=$scratch
copy_checkout "$work/sdl-drawings"
chmod -R a+rX "$work/sdl-drawings"
mapfile -t sources < <(sources_of "$release")

echo "== $name, in a fresh root ($mode mode)"
export CI=${CI:-}
status=0
# shellcheck disable=SC2016 # mmdebstrap's hooks expand their own arguments
run_mmdebstrap "$work/said" --mode="$mode" --variant=apt --include=git --skip=essential/unlink \
    --setup-hook='mkdir -p "$1/var/cache/apt/archives"' \
    --setup-hook="sync-in '$archives' /var/cache/apt/archives" \
    --customize-hook="copy-in '$work/sdl-drawings' /srv" \
    --customize-hook="$work/sdl-drawings/tests/gates/in_root.sh" \
    --customize-hook="sync-out /var/cache/apt/archives '$archives'" \
    --customize-hook="sync-out /srv/sdl-drawings/build-logs '$logs'" \
    --customize-hook='exit "$(cat "$1/srv/status")"' \
    "$release" /dev/null "${sources[@]}" || status=$?
cat "$work/said"
if [ $status -ne 0 ]; then
    echo "$name: its gates failed (status $status); their logs are in $logs." >&2
    exit 1
fi
# What the root's run could not prove is named, but for its own package,
# which is proven from here; the gate has passed all the same, as every gate
# that could run there did.
aside=$(grep -E '^[^ ]+: not proven here: ' "$work/said" | grep -v "^package\.$release: " | awk '!seen[$0]++' || true)
if [ -n "$aside" ]; then
    while IFS= read -r line; do echo "not proven here: on $release, ${line/: not proven here: /: }"; done <<<"$aside"
fi
echo "$name: every gate that could run there passed; its package is proven from this machine (package.$release)"
