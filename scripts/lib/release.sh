# shellcheck shell=bash
# Which Debian release the machine is, or is derived from (read_release).
# Sourced, not run.
# shellcheck disable=SC2034 # its variables come from, or go to, the other parts that scripts/setup.sh sources

# debian_release: sets debian_codename to the machine's apt suite name (its
# VERSION_CODENAME, such as bookworm) and debian_version to the major
# version of the Debian release it is or derives from: from
# /etc/debian_version, which holds "12.8" on Debian 12 and a codename such
# as "trixie/sid" on testing and on a derivative (Ubuntu 24.04 says that).
# A release with no number yet (testing, unstable) counts as the newest,
# 999.
debian_release() {
    debian_codename=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-unknown}")
    local base
    base=$(cat /etc/debian_version 2>/dev/null || true)
    case $base in
        [0-9]*) debian_version=${base%%[!0-9]*} ;;
        buster*) debian_version=10 ;;
        bullseye*) debian_version=11 ;;
        bookworm*) debian_version=12 ;;
        trixie*) debian_version=13 ;;
        *) debian_version=999 ;;
    esac
}

# known_releases: the Debian releases the project is proven on, as their
# roots are named (scripts/lib/roots.sh).
known_releases=(bookworm trixie testing)

# unknown_release RELEASE...: prints the first RELEASE that is not a known
# one; fails when there is none.
unknown_release() {
    local release
    for release in "$@"; do
        case " ${known_releases[*]} " in
            *" $release "*) ;;
            *) echo "$release"; return 0 ;;
        esac
    done
    return 1
}

# read_release: debian_release, and sets own_release to the machine's
# release among the known ones (testing stands for unstable too), or to
# nothing on a derivative and on a Debian release the project is not proven
# on, which unproven_release then names (such as "Debian 11").
read_release() {
    debian_release
    own_release=
    unproven_release=
    if [ "$(. /etc/os-release 2>/dev/null && echo "${ID:-}")" = debian ]; then
        case $debian_version in
            12) own_release=bookworm ;;
            13) own_release=trixie ;;
            999) own_release=testing ;;
            *) unproven_release="Debian $debian_version" ;;
        esac
    fi
}
