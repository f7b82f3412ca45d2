#!/usr/bin/env bash
# The Debian package of RELEASE (the machine's own by default), built and
# tested the way Debian builds and tests it, from this machine, so that the
# machine's own package system is left as it was and nothing is written in
# the checkout or the folder around it:
#   1. sbuild, in unshare mode, builds the source package and the binary
#      packages from a copy of the checkout in a fresh root of RELEASE,
#      running the headless tests, and runs lintian on them, which must find
#      no error and no warning. The copy holds build output, as a working
#      tree does; the source package must not take it in.
#   2. sbuild builds them again from another copy, with the tests left out:
#      the packages must be the same, byte for byte.
#   3. autopkgtest, in unshare mode, runs debian/tests against the packages
#      in a fresh root of RELEASE that has never held them.
# The roots are tarballs that mmdebstrap makes in the user's cache
# (scripts/lib/roots.sh).
#   tests/gates/package.sh [bookworm | trixie | testing]
# Run by sh (as in "sh package.sh"), the script starts again under bash.
[ -n "${BASH_VERSION:-}" ] || exec bash "$0" "$@"
set -euo pipefail
# shellcheck source=scripts/setup.sh
source "$(dirname "$(realpath "$0")")/../../scripts/setup.sh"

usage() { echo "usage: $0 [bookworm | trixie | testing]"; }
if [ $# -gt 1 ] || { [ $# -eq 1 ] && unknown_release "$1" >/dev/null; }; then
    usage >&2
    echo "$0: unknown argument \"$1\"" >&2
    exit 2
fi
# not_proven WHY: the gate is a skip, saying why.
not_proven() { echo "not proven here: the Debian package ($*)"; exit 77; }
if ! have_debian_packages; then
    not_proven "it is built and tested in roots made by Debian's package tools, and this machine has no dpkg and apt"
fi
release=${1:-$own_release}
if [ -z "$release" ] && [ -n "$unproven_release" ]; then
    not_proven "it is built and tested in roots of the machine's Debian release, and this machine is $unproven_release, a release the project is not proven on"
fi
if [ -z "$release" ]; then
    not_proven "it is built and tested in roots of the machine's Debian release, and this machine derives from Debian"
fi
# shellcheck source=scripts/lib/roots.sh
source "$project_root/scripts/lib/roots.sh"
name=$(name_of "$release")
if ! user_namespaces; then
    not_proven "sbuild and autopkgtest make user namespaces, which cannot be made here (in a chroot, for one);" \
        "the machine around this one builds and tests the $name package"
fi
ensure_needs package
prepare_roots
arch=$(dpkg --print-architecture)
take_lock "$cache/$release-$arch.lock" "using the $name tarballs"
buildd=$cache/$release-$arch-buildd.tar
testbed=$cache/$release-$arch-apt.tar
make_tarball "$release" buildd "$buildd"
make_tarball "$release" apt "$testbed"

make_scratch_dir
work=$scratch
# Two copies of the checkout, each in a folder of its own: sbuild makes the
# source package beside the copy. The first holds what the builds and the
# gates leave in a working tree.
copy_checkout "$work/first/sdl-drawings"
copy_checkout "$work/second/sdl-drawings"
mkdir -p "$work/first/sdl-drawings/build-dev/snakes" "$work/first/sdl-drawings/build" \
    "$work/first/sdl-drawings/build-logs" "$work/first/out" "$work/second/out"
echo output >"$work/first/sdl-drawings/build-dev/snakes/snakes"
echo output >"$work/first/sdl-drawings/build/CMakeCache.txt"
echo log >"$work/first/sdl-drawings/build-logs/suite.gcc.log"

# start_sbuild COPY OUT BUILD-OPTIONS SBUILD-OPTION...: starts sbuild, in
# unshare mode, from COPY into OUT with DEB_BUILD_OPTIONS=BUILD-OPTIONS, what
# it says going to OUT.log; sets started_pid. The
# changelog names unstable, as every upload does, while each release's
# build names its own release.
start_sbuild() {
    local copy=$1 out=$2 options=$3
    shift 3
    start_group "${with_subids[@]}" env -C "$copy" DEB_BUILD_OPTIONS="$options" sbuild --chroot-mode=unshare \
        --chroot="$buildd" -d "$release" --arch="$arch" --no-clean-source --source --build-dir="$out" --nolog \
        "$@" >"$out.log" 2>&1
    # sbuild ends its session itself on SIGTERM.
    give_patience 100 "$started_pid"
}
echo "== 1, 2: sbuild, twice, in fresh roots of $name"
lintian_options="--fail-on error,warning --info --pedantic --display-experimental"
lintian_options+=" --suppress-tags distribution-and-changes-mismatch"
start_sbuild "$work/first/sdl-drawings" "$work/first/out" "" --run-lintian --lintian-opts="$lintian_options"
declare -A group=([first]=$started_pid)
start_sbuild "$work/second/sdl-drawings" "$work/second/out" nocheck --profiles=nocheck --no-run-lintian
group[second]=$started_pid
for build in first second; do
    if ! wait_group "${group[$build]}"; then
        echo "the $build build failed: the end of sbuild's output, $work/$build/out.log:" >&2
        tail -n 60 "$work/$build/out.log" | sed 's/^/    /' >&2
        exit 1
    fi
done
cat "$work/first/out.log"
# sbuild ends well whatever lintian found: its summary says.
if ! grep -qx 'Lintian: pass' "$work/first/out.log"; then
    echo "lintian found errors or warnings (above), or could not run." >&2
    exit 1
fi
echo "lintian: no errors and no warnings; its other tags: $(sed -n 's/^[A-Z]: sdl-drawings[^:]*: \([^ ]*\).*/\1/p' \
    "$work/first/out.log" | sort -u | paste -sd ' ' | sed 's/^$/none/')"
for deb in "$work"/first/out/*.deb; do
    if ! cmp "$deb" "$work/second/out/${deb##*/}"; then
        echo "the two builds' ${deb##*/} differ" >&2
        exit 1
    fi
    echo "${deb##*/}: the same in both builds, $(du -k "$deb" | cut -f1) KiB"
done
source_tar=$(echo "$work"/first/out/sdl-drawings_*.tar.*)
taken=$(tar -tf "$source_tar" | grep -E '(^|/)build(-[^/]*)?(/|$)' || true)
if [ -n "$taken" ]; then
    echo "the source package takes in build output: $taken" >&2
    exit 1
fi
echo "the source package: $(tar -tf "$source_tar" | wc -l) members, no build output"

echo "== 3: autopkgtest, in a fresh root of $name"
status=0
run_stopping_job "${with_subids[@]}" autopkgtest --apt-upgrade --output-dir "$work/autopkgtest" \
    "$work"/first/out/*.changes -- unshare --release "$release" --arch "$arch" --tarball "$testbed" || status=$?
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
        *) why="autopkgtest could not start" ;;
    esac
    echo "autopkgtest ended with status $status: $why (its output, above)" >&2
    exit 1
fi
