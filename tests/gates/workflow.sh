#!/usr/bin/env bash
# One CMake workflow of CMakePresets.json, PRESET: configured, built and,
# where it has tests, tested, in its own folder, which this gate holds until
# it ends (another run waits for it). A test that skipped itself (a check
# whose tool is missing) makes the gate a skip that names it.
#   tests/gates/workflow.sh PRESET
set -euo pipefail
# shellcheck source=scripts/setup.sh
source "$(dirname "$(realpath "$0")")/../../scripts/setup.sh"
[ $# -eq 1 ] || { echo "usage: $0 PRESET" >&2; exit 2; }
preset=$1
dir=$(preset_dir "$preset")
lock_build_dir "$dir"
make_scratch_dir
# A workflow reads the presets of the folder it starts in.
status=0
run_job env -C "$project_root" cmake --workflow --preset "$preset" >"$scratch/log" 2>&1 || status=$?
cat "$scratch/log"
[ "$status" -eq 0 ] || exit 1
# A skipped test says why, which CTest shows only when asked.
skipped=$(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$scratch/log")
[ -n "$skipped" ] || exit 0
while IFS= read -r test; do
    echo "not proven here: $test, skipped in the $preset suite: $(run_job ctest --test-dir "$dir" -R "^$test\$" -V 2>&1 |
        sed -n 's/^[0-9]*: [^ ]* is not proven here: //p' | head -n 1)"
done <<<"$skipped"
exit 77
