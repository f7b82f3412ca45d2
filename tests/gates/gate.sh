#!/usr/bin/env bash
# One gate of tests/gates/CMakeLists.txt: runs COMMAND with its whole output
# kept in LOG, after the run too (a run started meanwhile in the same
# checkout keeps its own, and the last to end stays), and gives CTest only
# what a reader needs: nothing when it passed, its "not proven here" lines
# when it was a skip (status 77), and the end of the log when it failed.
#   tests/gates/gate.sh LOG COMMAND...
set -euo pipefail
log=$1
shift
mkdir -p "$(dirname "$log")"
new=$(mktemp "$log.XXXXXX")
# As any file the user makes, not mktemp's private one.
chmod "$(printf '%o' $(( 0666 & ~$(umask) )))" "$new"
trap 'rm -f "$new"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
status=0
"$@" >"$new" 2>&1 || status=$?
mv -f "$new" "$log"
case $status in
    0) ;;
    77) grep '^not proven here: ' "$log" || true ;;
    *) echo "the end of its log, $log:"; tail -n 60 "$log" ;;
esac
exit "$status"
