#!/usr/bin/env bash
# Every gate of ./test.sh on the Debian releases other than the machine's
# own, each run natively in a fresh root of that release: Debian 12
# (bookworm), Debian 13 (trixie) and testing, where SDL2 is sdl2-compat over
# SDL 3. A new user of that release is played: the root starts as Debian's
# minimal system with apt, and the checkout's ./test.sh --quick and then its
# ./test.sh install what they need there themselves. The releases run side
# by side where the machine has the cores (side_by_side).
#
# Each release's base, Debian's minimal system with apt, is made by
# mmdebstrap from the machine's Debian mirror and kept as a tarball in the
# user's cache folder, ${XDG_CACHE_HOME:-~/.cache}/sdl-drawings/roots/, like
# the sysroots; it is made again when the archive has newer packages than it
# holds. Every run unpacks it anew, keeping from the runs before only apt's
# downloaded packages and the root's sysroots, so that nothing is fetched
# twice and every run takes a new user's path. Each run copies the checkout
# (with its uncommitted changes) into the root and enters it in namespaces
# of its own: its own /proc, a /dev of its own on a tmpfs, and mounts that
# end with the run, so that nothing of the machine is ever mounted into a
# folder that is later removed. Run as root; without root, mmdebstrap and the run use user
# namespaces (which need subordinate ids in /etc/subuid and /etc/subgid).
#   tests/gates/releases.sh [RELEASE...]   bookworm, trixie or testing (default:
#                                    every one but the machine's own)
# Run by sh (as in "sh releases.sh"), the script starts again under bash.
[ -n "${BASH_VERSION:-}" ] || exec bash "$0" "$@"
set -euo pipefail
# shellcheck source=scripts/setup.sh
source "$(dirname "$(realpath "$0")")/../../scripts/setup.sh"

usage() { echo "usage: $0 [bookworm | trixie | testing]..."; }

if unknown=$(unknown_release "$@"); then
    usage >&2
    echo "$0: unknown release \"$unknown\"" >&2
    exit 2
fi
releases=("$@")
if [ ${#releases[@]} -eq 0 ]; then
    for release in "${known_releases[@]}"; do
        [ "$release" = "$own_release" ] || releases+=("$release")
    done
fi

if ! have_debian_packages; then
    set_aside "the gates on the other Debian releases (their roots are made by Debian's package tools, and this machine has no dpkg and apt)"
    exit 0
fi
# shellcheck source=scripts/lib/roots.sh
source "$project_root/scripts/lib/roots.sh"
prepare_roots

# run_release RELEASE: every gate of ./test.sh in a fresh root of RELEASE,
# in a part of its own (start_part), which leaves its result in
# $work/RELEASE.status: 0 when the gates passed. What the root's run sets aside and counts is
# added to this run's own.
run_release() {
    local release=$1 name started status=0 lock
    start_part "$work/$release.status"
    name=$(name_of "$release")
    echo "== $name, in a root of its own"
    started=$SECONDS
    take_lock "$cache/$release.lock" "using the $name root" || exit 1
    if ! prepare_root "$release"; then
        echo "   $name: its root could not be made (above, what failed)." >&2
        [ -z "${GATE_TALLY:-}" ] || echo failed >>"$GATE_TALLY"
        exit 1
    fi
    copy_root_checkout "$root/srv/sdl-drawings"
    enter_root "$root"
    # What the root's run prints, each line marked with the release; the
    # marking is waited for, so that it is all out before the verdict.
    local marked marker
    exec {marked}> >(sed -u "s/^/   $release | /")
    marker=$!
    # As a new user would: the quick suite first, on a machine that has
    # nothing yet, and then every gate; what the quick run could not prove
    # there, the whole run proves or sets aside itself.
    run_job "${in_root[@]}" TERM="${TERM:-dumb}" CI="${CI:-}" SET_ASIDE=/srv/set-aside GATE_TALLY=/srv/tally \
        bash -c 'cd /srv/sdl-drawings && SET_ASIDE=/srv/quick-set-aside GATE_TALLY=/srv/quick-tally ./test.sh --quick &&
            ./test.sh' \
        >&"$marked" 2>&1 || status=$?
    exec {marked}>&-
    wait "$marker" || true
    if [ -s "$root/srv/set-aside" ] && [ -n "${SET_ASIDE:-}" ]; then
        cat "$root/srv/set-aside" >>"$SET_ASIDE"
    fi
    if [ -s "$root/srv/tally" ] && [ -n "${GATE_TALLY:-}" ]; then
        cat "$root/srv/tally" >>"$GATE_TALLY"
    fi
    # The release's gate logs are kept, as the machine's own are.
    logs=$project_root/build-logs/$release
    rm -rf "$logs"
    logs_kept=yes
    if ! { mkdir -p "$logs" && cp "$root"/srv/sdl-drawings/build-logs/*.log "$logs/"; } 2>"$work/$release-copy.log"; then
        logs_kept=no
        echo "   $name: its gate logs could not be kept in $logs: $(tr '\n' ' ' <"$work/$release-copy.log")" >&2
    fi
    owned=$(owner_path "$root")
    size=$("${as_owner[@]}" du -sh "$owned" | cut -f1)
    # Only the base and what is kept stay for the next run.
    kept_size=$("${as_owner[@]}" du -shc "${kept[@]/#/$owned/}" | tail -n 1 | cut -f1)
    empty_root
    exec {lock}>&-
    if [ $status -ne 0 ]; then
        if [ $logs_kept = yes ]; then
            echo "   $name: its gates failed (status $status); their logs are in $logs." >&2
        else
            echo "   $name: its gates failed (status $status); what they said is above." >&2
        fi
        exit 1
    else
        echo "   $name: its gates passed ($(( SECONDS - started )) s); the root held $size, of which $kept_size" \
            "(apt's packages and the sysroots) is kept for the next run"
    fi
}

# The releases run side by side, as many at once as side_by_side allows.
slots=$(side_by_side)
pids=()
for release in "${releases[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$slots" ]; do
        wait -n || true
    done
    run_release "$release" &
    pids+=($!)
    helper_pids+=($!)
done
failed=0
for i in "${!releases[@]}"; do
    wait "${pids[$i]}" || true
    status=
    read -r status _ <"$work/${releases[$i]}.status" 2>/dev/null || true
    [ "$status" = 0 ] || failed=1
done
helper_pids=()
exit $failed
