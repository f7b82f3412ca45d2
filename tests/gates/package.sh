#!/usr/bin/env bash
# The Debian package, built and tested the way Debian builds and tests it,
# in fresh roots of the machine's own release (scripts/lib/roots.sh), so
# that the machine's own package system is left as it was and nothing is
# written in the checkout or the folder around it:
#   1. In one fresh root, from copies of the checkout, as a new user builds
#      it (tests/gates/package_checks.sh): apt-get build-dep ./ and
#      dpkg-buildpackage -us -uc -b, which runs the headless tests; a second
#      build in another folder, later, must give the same packages byte for
#      byte; lintian must find no error and no warning; the desktop entries,
#      the metainfo and the manual pages must validate.
#   2. In another fresh root, which is the testbed itself, autopkgtest runs
#      debian/tests against the packages just built.
#   tests/gates/package.sh
# Run by sh (as in "sh package.sh"), the script starts again under bash.
[ -n "${BASH_VERSION:-}" ] || exec bash "$0" "$@"
set -euo pipefail
# shellcheck source=scripts/setup.sh
source "$(dirname "$(realpath "$0")")/../../scripts/setup.sh"

if [ $# -gt 0 ]; then
    echo "usage: $0" >&2
    echo "$0: unknown argument \"$1\"" >&2
    exit 2
fi
if ! have_debian_packages; then
    set_aside "the Debian package (it is built and tested in fresh roots made by Debian's package tools, and this machine has no dpkg and apt)"
    exit 0
fi
if [ -n "$unproven_release" ]; then
    set_aside "the Debian package (it is built and tested in fresh roots of the machine's Debian release, and this machine is $unproven_release, a release the project is not proven on)"
    exit 0
fi
if [ -z "$own_release" ]; then
    set_aside "the Debian package (it is built and tested in fresh roots of the machine's Debian release, and this machine derives from Debian)"
    exit 0
fi
# shellcheck source=scripts/lib/roots.sh
source "$project_root/scripts/lib/roots.sh"
prepare_roots

name=$(name_of "$own_release")
take_lock "$cache/$own_release.lock" "using the $name root" || exit 1

# 1. The builds and the checks of what they made. The packages are kept
# for the second step.
echo "== the package's builds, in a fresh root of $name"
prepare_root "$own_release" || exit 1
copy_root_checkout "$root/srv/first/sdl-drawings"
copy_root_checkout "$root/srv/second/checkout-again"
mkdir -p "$work/packages"
enter_root "$root"
status=0
run_job "${in_root[@]}" DEBIAN_FRONTEND=noninteractive \
    bash /srv/first/sdl-drawings/tests/gates/package_checks.sh /srv/first/sdl-drawings /srv/second/checkout-again ||
    status=$?
[ $status -ne 0 ] || cp "$root"/srv/first/*.deb "$work/packages/" || status=$?
# lintian's other tags, informational and pedantic, by name.
lintian_tags=$(sed -n 's/^[A-Z]: [^:]*: \([^ ]*\).*/\1/p' "$root/srv/first/lintian.txt" 2>/dev/null |
    sort -u | paste -sd ' ')
empty_root
[ $status -eq 0 ] || exit 1
sizes=$(cd "$work/packages" && du -k -- *.deb | awk '{ printf "%s%s %d KiB", sep, $2, $1; sep = ", " }')

# 2. The autopkgtests, against those packages, in a root that has never
# held them.
echo "== the autopkgtests, in a fresh root of $name"
prepare_root "$own_release" || exit 1
copy_root_checkout "$root/srv/source"
chmod -R a+rX "$work/packages"
run_job "${as_owner[@]}" cp -R "$work/packages" "$(owner_path "$root/srv/packages")"
enter_root "$root"
status=0
run_job "${in_root[@]}" DEBIAN_FRONTEND=noninteractive sh -c 'apt-get update -q &&
    apt-get install -y -q --no-install-recommends autopkgtest &&
    cd /srv && autopkgtest --output-dir /tmp/autopkgtest packages/*.deb source/ -- null' || status=$?
empty_root
if [ $status -ne 0 ]; then
    # autopkgtest's status is a sum of flags, or one of its own failures.
    case $status in
        2) why="a test was skipped" ;;
        4) why="a test failed" ;;
        6) why="a test failed and another was skipped" ;;
        8) why="there was no test to run" ;;
        12) why="the packages could not be installed" ;;
        14) why="the packages could not be installed, and a test was skipped" ;;
        16) why="the testbed failed" ;;
        20) why="autopkgtest itself failed" ;;
        *) why="apt or autopkgtest could not start" ;;
    esac
    echo "autopkgtest ended with status $status: $why (its output, above)" >&2
    exit 1
fi
echo "summary: built twice, the same bytes; lintian: no errors or warnings, other tags: ${lintian_tags:-none};" \
    "autopkgtests passed; $sizes"
