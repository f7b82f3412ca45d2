#!/usr/bin/env bash
# The two commands as users meet them: an unknown option is refused before
# anything is built, a display that does not answer and an Xvfb that cannot
# start are clear failures, and Ctrl-C (SIGINT) or SIGTERM stops a run at
# once, with nothing left running and no scratch folder left behind.
# Expects the project built in build/ (test.sh's gcc suite), xvfb and
# x11-utils installed.
set -euo pipefail
source "$(dirname "$0")/../scripts/setup.sh"

make_scratch_dir
work=$scratch
failed=0
fail() {
    echo "   FAILED: $*" >&2
    failed=1
}

# expect_refusal STATUS PATTERN COMMAND...: COMMAND ends with STATUS and its
# standard error matches PATTERN.
expect_refusal() {
    local want=$1 pattern=$2 status=0
    shift 2
    run_job "$@" >"$work/out" 2>"$work/err" || status=$?
    if [ "$status" -ne "$want" ] || ! grep -q -- "$pattern" "$work/err"; then
        fail "$* ended with status $status (expected $want) and said: $(cat "$work/err")"
    fi
}

cd "$project_root"
expect_refusal 2 '^usage: ./run.sh' ./run.sh --bogus
expect_refusal 2 '^usage: ./run.sh' ./run.sh snakes -x
expect_refusal 2 '^usage: ./test.sh' ./test.sh --bogus
expect_refusal 2 '^usage: ./test.sh' ./test.sh --quick --arches
expect_refusal 2 '^usage: tests/arches.sh' tests/arches.sh --bogus

# A display number with no server behind it.
number=99
while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do number=$((number + 1)); done
expect_refusal 1 "Cannot use the display :$number: no X server answers" env DISPLAY=:$number ./run.sh snakes
expect_refusal 1 "Cannot use the Wayland display nowhere-0" \
    env -u DISPLAY WAYLAND_DISPLAY=nowhere-0 XDG_RUNTIME_DIR="$work" ./run.sh snakes

# An Xvfb that cannot start: its own words are passed on.
mkdir -p "$work/bin"
printf '#!/bin/sh\necho "Fatal server error: (a broken Xvfb)" >&2\nexit 1\n' >"$work/bin/Xvfb"
chmod +x "$work/bin/Xvfb"
expect_refusal 1 "a broken Xvfb" env -u DISPLAY -u WAYLAND_DISPLAY PATH="$work/bin:$PATH" ./run.sh snakes

# live_processes PATTERN: the processes, not yet ended, whose command line
# matches PATTERN.
live_processes() { ps -eo pid=,stat=,args= | awk -v p="$1" '$2 !~ /^Z/ && index($0, p) && !/awk -v p=/' | sort; }

# interrupt SIGNAL STATUS PATTERN COMMAND...: starts COMMAND as from a
# terminal, waits until a process whose command line matches PATTERN runs,
# sends SIGNAL to COMMAND alone, and checks that it ends within two seconds
# with STATUS, leaving no process of its own and no scratch folder.
interrupt() {
    local signal=$1 want=$2 pattern=$3
    shift 3
    local tmp=$work/tmp-$signal-$(basename "$1")
    mkdir -p "$tmp"
    local servers_before
    servers_before=$(live_processes Xvfb)
    # A shell puts background commands' SIGINT aside; a terminal would not.
    start_group env --default-signal=INT TMPDIR="$tmp" "$@" >"$work/out" 2>&1
    local pid=$started_pid _ status=0
    for _ in $(seq 600); do
        pgrep -f -- "$pattern" >/dev/null && break
        sleep 0.1
    done
    if ! pgrep -f -- "$pattern" >/dev/null; then
        fail "$* never started $pattern"
        return
    fi
    local sent=$SECONDS
    kill -"$signal" "$pid"
    wait "$pid" || status=$?
    forget_group "$pid"
    local took=$((SECONDS - sent))
    [ "$status" -eq "$want" ] || fail "$* ended with status $status after SIG$signal (expected $want)"
    [ "$took" -le 2 ] || fail "$* took $took s to stop after SIG$signal"
    # What it stopped may take a moment to be gone.
    for _ in $(seq 20); do
        [ -z "$(live_processes "$project_root/build/")" ] && [ "$(live_processes Xvfb)" = "$servers_before" ] && break
        sleep 0.1
    done
    local left
    left=$(live_processes "$project_root/build/")
    [ -z "$left" ] || fail "$* left these running: $left"
    [ "$(live_processes Xvfb)" = "$servers_before" ] || fail "$* left an Xvfb running"
    [ -z "$(ls -A "$tmp")" ] || fail "$* left $(ls -A "$tmp") in its scratch space"
}

interrupt INT 130 "$project_root/build/snakes/snakes" env -u DISPLAY -u WAYLAND_DISPLAY ./run.sh
interrupt TERM 143 "$project_root/build/landscape/landscape" env -u DISPLAY -u WAYLAND_DISPLAY ./run.sh landscape
interrupt INT 130 "$project_root/build/snakes/snakes" ./test.sh --quick
exit $failed
