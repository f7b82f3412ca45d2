# shellcheck shell=bash
# shellcheck disable=SC2154 # scratch comes from make_scratch_dir, in scripts/lib/processes.sh
# Debian releases' roots, for tests/gates/package.sh and tests/gates/release.sh:
# the machine's Debian mirror, each release's apt sources, the tarballs that
# mmdebstrap makes for sbuild and autopkgtest, and the subordinate ids that
# their user namespaces take. Sourced, not run, on a machine with Debian's
# package tools; a script that uses it calls prepare_roots first.

# prepare_roots: sets cache, the roots' folder in the user's cache; mirror
# and security, the machine's Debian mirror and security mirror as its apt
# knows them (Debian's own when it knows none); and with_subids, the prefix
# that runs sbuild, autopkgtest and mmdebstrap in unshare mode (below).
prepare_roots() {
    cache=${XDG_CACHE_HOME:-$HOME/.cache}/sdl-drawings/roots
    mkdir -p "$cache"
    local repositories
    # shellcheck disable=SC2016 # $(LABEL) and $(REPO_URI) are apt's fields, not the shell's
    repositories=$(apt-get indextargets --format '$(LABEL) $(REPO_URI)' 2>/dev/null || true)
    mirror=$(awk '$1 == "Debian" { print $2; exit }' <<<"$repositories")
    security=$(awk '$1 == "Debian-Security" { print $2; exit }' <<<"$repositories")
    mirror=${mirror:-http://deb.debian.org/debian/}
    security=${security:-http://deb.debian.org/debian-security/}
    prepare_subids
}

# prepare_subids: sets with_subids. A user namespace maps the user's
# subordinate ids, as /etc/subuid and /etc/subgid list them. Root has none
# on a Debian machine unless given some: its commands run in a mount
# namespace of their own, where those files give it a range of its own, far
# above those that adduser hands out, and the machine's files are left
# alone; whatever they mount there goes when they end, however they end.
prepare_subids() {
    with_subids=()
    local name
    name=$(id -un)
    if [ "$(id -u)" -eq 0 ]; then
        echo "root:1000000000:65536" >"$cache/subids"
        # shellcheck disable=SC2016 # the inner sh expands its own arguments
        with_subids=(unshare --mount --propagation private sh -c 'mount --bind "$0" /etc/subuid &&
            mount --bind "$0" /etc/subgid && exec "$@"' "$cache/subids")
    elif ! grep -q "^$name:" /etc/subuid 2>/dev/null || ! grep -q "^$(id -gn):" /etc/subgid 2>/dev/null; then
        echo "$(basename "$0"): $name has no subordinate ids in /etc/subuid and /etc/subgid, which sbuild," \
            "autopkgtest and mmdebstrap take to make roots without root. Give them with" \
            "\"sudo usermod --add-subuids 100000-165535 --add-subgids 100000-165535 $name\"." >&2
        exit 1
    fi
}

# user_namespaces: whether this process may make user namespaces, which a
# chroot, for one, may not.
user_namespaces() {
    unshare --user --map-root-user true 2>/dev/null
}

# name_of RELEASE: how a user knows it.
name_of() { case "$1" in bookworm) echo "Debian 12" ;; trixie) echo "Debian 13" ;; *) echo "Debian $1" ;; esac; }

# sources_of RELEASE: its apt sources, one line each.
sources_of() {
    if [ "$1" = testing ]; then
        echo "deb $mirror testing main"
    else
        echo "deb $mirror $1 main"
        echo "deb $mirror $1-updates main"
        echo "deb $security $1-security main"
    fi
}

# make_tarball RELEASE VARIANT TARBALL: makes TARBALL, a root of RELEASE
# with mmdebstrap's VARIANT (buildd for sbuild, apt for autopkgtest), when
# it is missing or more than a week old; sbuild and autopkgtest bring it up
# to date each time they unpack it. It is written whole or not at all.
make_tarball() {
    local release=$1 variant=$2 tarball=$3
    [ -z "$(find "$tarball" -mtime -7 2>/dev/null)" ] || return 0
    echo "-- making $tarball ($(name_of "$release"), mmdebstrap's $variant variant)"
    local sources
    mapfile -t sources < <(sources_of "$release")
    rm -f "$tarball.new"
    if ! run_mmdebstrap "$tarball.log" --mode=unshare --variant="$variant" --format=tar \
        "$release" "$tarball.new" "${sources[@]}"; then
        rm -f "$tarball.new"
        echo "$(name_of "$release"): mmdebstrap could not make $tarball. It said:" >&2
        sed 's/^/    /' "$tarball.log" >&2
        return 1
    fi
    rm -f "$tarball.log"
    mv "$tarball.new" "$tarball"
}

# run_mmdebstrap LOG ARGS...: mmdebstrap ARGS, in with_subids and with only
# the standard descriptors (only_standard_fds), what it says going to LOG. An archive may keep a Release file past its date (the one
# these machines reach keeps testing's so): mmdebstrap is then run again
# with the root's apt told to accept that, which the root keeps, and that is
# said.
run_mmdebstrap() {
    local log=$1
    shift
    run_stopping_job "${with_subids[@]}" "${only_standard_fds[@]}" mmdebstrap "$@" >"$log" 2>&1 && return 0
    grep -q 'Release file .* is expired' "$log" || return 1
    echo "   the archive's Release file is past its date; the root's apt is told to accept that"
    run_stopping_job "${with_subids[@]}" "${only_standard_fds[@]}" mmdebstrap --aptopt='Acquire::Check-Valid-Until "false"' "$@" >"$log" 2>&1
}
