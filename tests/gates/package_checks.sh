#!/usr/bin/env bash
# The package's builds and the checks of what they made, run by
# tests/gates/package.sh as root in a fresh root of the machine's release:
#   package_checks.sh FIRST SECOND
# FIRST and SECOND are two copies of the checkout, each in a folder of its
# own, where the packages are made (in the folder around each copy, as
# dpkg-buildpackage makes them). FIRST is built as a new user builds it; the
# second build, later and with the tests left out, must give the same
# packages, byte for byte. Then lintian, desktop-file-validate, appstreamcli
# and man check them.
set -euo pipefail
first=$1 second=$2

echo "-- apt-get build-dep ./ and dpkg-buildpackage -us -uc -b, in $first"
apt-get update -q
cd "$first"
apt-get build-dep -y -q ./
dpkg-buildpackage -us -uc -b

echo "-- the same, in $second, with DEB_BUILD_OPTIONS=nocheck"
cd "$second"
DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -us -uc -b
for deb in "$first"/../*.deb; do
    if ! cmp "$deb" "$second/../${deb##*/}"; then
        echo "the two builds' ${deb##*/} differ" >&2
        exit 1
    fi
    echo "$(basename "$deb"): the same in both builds, $(du -k "$deb" | cut -f1) KiB"
done

echo "-- the source package, from a working tree with build output in it"
# What the builds and the gates leave in a working tree stays out of the
# source package.
mkdir -p "$first/build-dev/snakes" "$first/build" "$first/build-logs"
echo output >"$first/build-dev/snakes/snakes"
echo output >"$first/build/CMakeCache.txt"
echo log >"$first/build-logs/gcc.log"
(cd "$first/.." && dpkg-source -b "$(basename "$first")" >/dev/null)
taken=$(tar -tf "$first"/../sdl-drawings_*.tar.* | grep -E '(^|/)build(-[^/]*)?(/|$)' || true)
if [ -n "$taken" ]; then
    echo "the source package takes in build output: $taken" >&2
    exit 1
fi
echo "the source package: $(tar -tf "$first"/../sdl-drawings_*.tar.* | wc -l) members, no build output"

echo "-- lintian, desktop-file-validate, appstreamcli and man"
apt-get install -y -q --no-install-recommends lintian desktop-file-utils appstream man-db
lintian --version
# Every tag is shown, the informational and pedantic ones too; errors and
# warnings fail.
lintian --fail-on error,warning --info --pedantic --display-experimental "$first"/../*.changes | tee "$first/../lintian.txt"
echo "lintian: no errors and no warnings"
installed=$(mktemp -d)
dpkg-deb -x "$first"/../sdl-drawings_*.deb "$installed"
desktop-file-validate "$installed"/usr/share/applications/*.desktop
echo "desktop-file-validate: $(cd "$installed/usr/share/applications" && echo *.desktop) valid"
appstreamcli --version
for metainfo in "$installed"/usr/share/metainfo/*.xml; do
    appstreamcli validate --no-net --pedantic --explain "$metainfo"
done
"$first/tests/checks/manual_pages.sh" "$installed"/usr/share/man/man6/*
