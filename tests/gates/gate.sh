#!/usr/bin/env bash
# One gate of tests/gates/CMakeLists.txt: runs COMMAND, its output going both
# to CTest and to LOG, which is kept after the run (a run started meanwhile
# in the same checkout keeps its own, and the last to end stays).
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
"$@" 2>&1 | tee "$new" || status=${PIPESTATUS[0]}
mv -f "$new" "$log"
exit "$status"
