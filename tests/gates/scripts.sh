#!/usr/bin/env bash
# The scripts' own checks (tests/scripts/scripts.bats). A check that could
# not run here makes the gate a skip that names why.
#   tests/gates/scripts.sh
set -euo pipefail
here=$(dirname "$(realpath "$0")")
out=$(mktemp)
trap 'rm -f "$out"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
status=0
bats "$here/../scripts/scripts.bats" | tee "$out" || status=${PIPESTATUS[0]}
[ "$status" -eq 0 ] || exit 1
why=$(sed -n 's/^ok .* # skip (\{0,1\}\([^)]*\))\{0,1\}$/\1/p' "$out" | sort -u)
[ -n "$why" ] || exit 0
while IFS= read -r line; do echo "not proven here: the scripts' checks that skipped here: $line"; done <<<"$why"
exit 77
