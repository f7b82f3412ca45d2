#!/usr/bin/env bash
# The commands as users meet them: an unknown option is refused before
# anything is built; a display or compositor that does not answer, a
# compositor with no input seat, an Xvfb that cannot start and a toolchain
# whose programs cannot run are clear failures; packages are installed with
# the terminal, through a sudo that asks for a password, and a Ctrl-C during
# the install lets apt stop itself and then stops the script; Ctrl-C
# (SIGINT) or SIGTERM stops a run at once, a sysroot fill included, with
# nothing left running and no scratch folder left behind; a checkout whose
# path holds a space, reached through a symbolic link, builds and passes its
# quick suite, and waits while another run builds in the same folder.
# Expects what test.sh installs.
# Run by sh (as in "sh scripts_test.sh"), the script starts again under bash.
[ -n "${BASH_VERSION:-}" ] || exec bash "$0" "$@"
set -euo pipefail
# shellcheck source=scripts/setup.sh
source "$(dirname "$(realpath "$0")")/../scripts/setup.sh"

make_scratch_dir
work=$scratch
# The runs checked here keep their scratch folders in here, and their
# Wayland tests' compositors, run as nobody, must reach them.
chmod 711 "$work"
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

# The checks run in a copy of the checkout whose path holds a space, so that
# what they build, and what run.sh writes there, stays out of the
# checkout's own folders. What the runs below would build first is built
# now: they are then interrupted once the programs run.
copy="$work/a b/checkout"
copy_checkout "$copy"
cd "$copy"
for preset in run gcc; do
    if ! { run_job cmake --preset $preset >"$work/preset.log" 2>&1 &&
        run_job cmake --build --preset $preset -j "$(nproc)" >>"$work/preset.log" 2>&1; }; then
        cat "$work/preset.log" >&2
        exit 1
    fi
done
expect_refusal 2 '^usage: ./run.sh' ./run.sh --bogus
expect_refusal 2 '"-x" is neither a program of the project nor an option' ./run.sh snakes -x
expect_refusal 2 'unknown option "--bogus"' ./test.sh --bogus
expect_refusal 2 'unknown release "potato"' ./test.sh --releases trixie potato
# Started by sh, the scripts run under bash all the same.
expect_refusal 2 '^usage: run.sh' sh run.sh foo
expect_refusal 2 '^usage: test.sh' sh test.sh --bogus
expect_refusal 2 '^usage: ./test.sh' ./test.sh --bogus
expect_refusal 2 '^usage: ./test.sh' ./test.sh --quick --arches
expect_refusal 2 '^usage: tests/arches.sh' tests/arches.sh --bogus
for rounds in --bogus 0 007 foo 1.5 ""; do
    expect_refusal 2 '^usage: bench/compare.sh' bench/compare.sh "$rounds"
done

# A display number with no server behind it.
number=99
while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do number=$((number + 1)); done
no_display=:$number
expect_refusal 1 "Cannot use the display $no_display: no X server answers.*Unset DISPLAY to run in a private Xvfb" \
    env -u WAYLAND_DISPLAY DISPLAY=$no_display ./run.sh snakes
expect_refusal 1 "no X server answers there. Unset DISPLAY to run on the Wayland display wayland-1, or unset both" \
    env WAYLAND_DISPLAY=wayland-1 DISPLAY=$no_display ./run.sh snakes
expect_refusal 1 "Cannot use the Wayland display nowhere-0" \
    env -u DISPLAY WAYLAND_DISPLAY=nowhere-0 XDG_RUNTIME_DIR="$work" ./run.sh snakes

# Wayland compositors from Debian, headless, each in a runtime folder of its
# own, made by new_wayland_runtime (which also writes a sway configuration
# there, with floating windows). As root they run as nobody: sway refuses
# root, and the folder is nobody's.
new_wayland_runtime() {
    wl_runtime=$(mktemp -d /tmp/scripts-test-wayland.XXXXXX)
    scratch_dirs+=("$wl_runtime")
    printf 'xwayland disable\noutput * resolution 1920x1080\nfor_window [title=".*"] floating enable\n' \
        >"$wl_runtime/sway.config"
    chmod 644 "$wl_runtime/sway.config"
    [ "$(id -u)" -ne 0 ] || chown nobody:nogroup "$wl_runtime"
}
# start_compositor SOCKET COMMAND...: starts COMMAND in wl_runtime and waits
# for its display socket SOCKET.
start_compositor() {
    local socket=$1 _
    shift
    local as_user=()
    [ "$(id -u)" -ne 0 ] || as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
    start_group env -i PATH=/usr/bin:/bin HOME="$wl_runtime" XDG_RUNTIME_DIR="$wl_runtime" WLR_BACKENDS=headless \
        WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman "${as_user[@]}" "$@" >"$work/compositor.log" 2>&1
    for _ in $(seq 100); do
        [ -S "$wl_runtime/$socket" ] && return 0
        sleep 0.1
    done
    fail "$* did not start: $(cat "$work/compositor.log")"
}

# weston's headless backend offers no input seat, which this SDL needs.
new_wayland_runtime
start_compositor wayland-5 weston --backend=headless-backend.so --socket=wayland-5 --no-config
expect_refusal 1 "Cannot use the Wayland display wayland-5: the compositor has no input seat" \
    env -u DISPLAY WAYLAND_DISPLAY=wayland-5 XDG_RUNTIME_DIR="$wl_runtime" ./run.sh snakes
# Killed outright, it leaves its socket behind with nobody answering there.
kill -KILL -- "-${started_groups[-1]}"
wait_group "${started_groups[-1]}" 2>/dev/null || true
expect_refusal 1 "Cannot use the Wayland display wayland-5: no compositor answers at $wl_runtime/wayland-5" \
    env -u DISPLAY WAYLAND_DISPLAY=wayland-5 XDG_RUNTIME_DIR="$wl_runtime" ./run.sh snakes
# sway takes landscape.
new_wayland_runtime
start_compositor wayland-1 sway -c "$wl_runtime/sway.config"
status=0
run_job env -u DISPLAY WAYLAND_DISPLAY=wayland-1 XDG_RUNTIME_DIR="$wl_runtime" ./run.sh landscape \
    >"$work/out" 2>&1 || status=$?
[ $status -eq 0 ] || fail "./run.sh landscape on sway ended with status $status: $(cat "$work/out")"

# An Xvfb that cannot start: its own words are passed on.
mkdir -p "$work/bin"
printf '#!/bin/sh\necho "Fatal server error: (a broken Xvfb)" >&2\nexit 1\n' >"$work/bin/Xvfb"
chmod +x "$work/bin/Xvfb"
expect_refusal 1 "a broken Xvfb" env -u DISPLAY -u WAYLAND_DISPLAY PATH="$work/bin:$PATH" ./run.sh snakes

# The processes of one checked run carry a marker in their environment, so
# that only they are looked for, whatever else runs on the machine.
marks=0
new_mark() {
    marks=$((marks + 1))
    mark=scripts-test-$$-$marks
}
# marked_processes [PROGRAM]: the ids of the live processes that carry the
# marker (and run PROGRAM, when it is given).
marked_processes() {
    local file pid
    # Processes that end while grep reads make it complain; that is no fault.
    { grep -lzx "SCRIPTS_TEST_MARK=$mark" /proc/[0-9]*/environ 2>/dev/null || true; } | while read -r file; do
        pid=${file#/proc/}
        pid=${pid%/environ}
        [ -z "${1:-}" ] || [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$1" ] || continue
        echo "$pid"
    done
}
# wait_for_program PROGRAM: whether a marked process runs PROGRAM within a
# minute.
wait_for_program() {
    local _
    for _ in $(seq 600); do
        [ -z "$(marked_processes "$1")" ] || return 0
        sleep 0.1
    done
    return 1
}

# interrupt SIGNAL STATUS PROGRAM COMMAND...: starts COMMAND as from a
# terminal, waits until it runs PROGRAM, sends SIGNAL to COMMAND alone, and
# checks that it ends within two seconds with STATUS, says so on its own
# standard error, and leaves no process of its own and no scratch folder.
interrupt() {
    local signal=$1 want=$2 program=$3
    shift 3
    local tmp
    tmp=$work/tmp-$signal-$(basename "$1")
    mkdir -p "$tmp"
    new_mark
    # A shell puts background commands' SIGINT aside; a terminal would not.
    start_group env --default-signal=INT SCRIPTS_TEST_MARK="$mark" TMPDIR="$tmp" "$@" >"$work/out" 2>&1
    local pid=$started_pid _ status=0
    if ! wait_for_program "$program"; then
        fail "$* never started $program"
        stop_group "$pid"
        wait_group "$pid" || true
        return
    fi
    local sent=$EPOCHREALTIME
    kill -"$signal" "$pid"
    wait_group "$pid" || status=$?
    local took
    took=$(awk -v a="$sent" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.2f", b - a }')
    [ "$status" -eq "$want" ] || fail "$* ended with status $status after SIG$signal (expected $want)"
    awk -v t="$took" 'BEGIN { exit !(t <= 2) }' || fail "$* took $took s to stop after SIG$signal"
    grep -q "interrupted; stopping what it started" "$work/out" ||
        fail "$* did not say on its standard error that it was interrupted: $(cat "$work/out")"
    # What it stopped may take a moment to be gone.
    for _ in $(seq 20); do
        [ -z "$(marked_processes)" ] && break
        sleep 0.1
    done
    local left
    left=$(marked_processes | xargs -r ps -o pid=,args= -p)
    [ -z "$left" ] || fail "$* left these running: $left"
    [ -z "$(ls -A "$tmp")" ] || fail "$* left $(ls -A "$tmp") in its scratch space"
}

interrupt INT 130 "$copy/build/snakes/snakes" env -u DISPLAY -u WAYLAND_DISPLAY ./run.sh
interrupt TERM 143 "$copy/build/landscape/landscape" env -u DISPLAY -u WAYLAND_DISPLAY ./run.sh landscape
interrupt INT 130 "$copy/build-gcc/snakes/snakes" ./test.sh --quick

# A process group stopped the moment it is started, before it has made its
# group, is stopped all the same.
new_mark
for _ in $(seq 20); do
    start_group env SCRIPTS_TEST_MARK="$mark" sleep 30
    stop_group "$started_pid"
    forget_group "$started_pid"
done
for _ in $(seq 20); do
    [ -z "$(marked_processes)" ] && break
    sleep 0.1
done
left=$(marked_processes | wc -l)
[ "$left" -eq 0 ] || fail "$left of 20 process groups stopped as soon as they were started went on running"

# An X server that takes connections and never answers: the display check
# is cut short too.
start_xvfb 64x48
frozen=$DISPLAY
unset DISPLAY
kill -STOP "${started_groups[-1]}"
interrupt INT 130 "$(realpath "$(command -v xdpyinfo)")" env DISPLAY="$frozen" ./run.sh snakes
kill -CONT "${started_groups[-1]}"

# A machine without Debian's package tools: PATH holds every program but
# dpkg's and apt's (and, for the second, cmake).
mkdir -p "$work/no-debian" "$work/no-cmake"
for dir in /usr/local/sbin /usr/local/bin /usr/sbin /usr/bin /sbin /bin; do
    for program in "$dir"/*; do
        [ -e "$program" ] || continue
        name=${program##*/}
        case $name in dpkg* | apt*) continue ;; esac
        [ -e "$work/no-debian/$name" ] || ln -s "$program" "$work/no-debian/$name"
        [ "$name" = cmake ] || [ -e "$work/no-cmake/$name" ] || ln -s "$program" "$work/no-cmake/$name"
    done
done
status=0
run_job env PATH="$work/no-cmake" DISPLAY=$no_display ./run.sh snakes >"$work/out" 2>"$work/err" || status=$?
if ! { [ "$status" -eq 1 ] && grep -q '^Missing: cmake (a program)\.$' "$work/err" &&
    grep -q "On Debian, with dpkg and apt, this script would have installed them itself" "$work/err" &&
    ! grep -q 'command not found' "$work/err"; }; then
    fail "run.sh without dpkg, apt and cmake ended with status $status and said: $(cat "$work/err")"
fi

# A checkout that its user cannot write to: one line says so. As root, that
# is nobody's view of a copy of the checkout in this run's scratch folder,
# which nobody may enter wherever the checkout itself lies (root's home, whose
# mode is 700, say).
if [ "$(id -u)" -eq 0 ]; then
    status=0
    readonly_copy=$work/readonly/checkout
    copy_checkout "$readonly_copy"
    chmod -R a+rX "$work/readonly"
    mkdir -p "$work/nobody-tmp"
    chown nobody:nogroup "$work/nobody-tmp"
    run_job setpriv --reuid=nobody --regid=nogroup --clear-groups -- env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work" \
        TMPDIR="$work/nobody-tmp" \
        "$readonly_copy/run.sh" snakes >"$work/out" 2>"$work/err" || status=$?
    if ! { [ "$status" -eq 1 ] && [ "$(cat "$work/err")" = "run.sh: the checkout cannot be written: nobody may not make or write $readonly_copy/build." ]; }; then
        fail "run.sh in a checkout that cannot be written ended with status $status and said: $(cat "$work/err")"
    fi
fi

# The copy of the checkout, whose path holds a space, its test.sh run through
# a symbolic link, on a machine without dpkg and apt where everything else
# is installed. Its build folder is locked by another run at first: the
# copy's run says so and waits.
mkdir -p "$work/links" "$copy/build-gcc"
ln -s "$copy/test.sh" "$work/links/test.sh"
exec {held}>"$copy/build-gcc/.lock"
flock "$held"
# The copy's run must not inherit the lock.
start_group env PATH="$work/no-debian" "$work/links/test.sh" --quick >"$work/copy.out" 2>&1 {held}>&-
pid=$started_pid
for _ in $(seq 100); do
    grep -qF "Another run is building in $copy/build-gcc" "$work/copy.out" && break
    sleep 0.1
done
grep -qF "Another run is building in $copy/build-gcc" "$work/copy.out" ||
    fail "a run whose build folder is locked did not say so: $(cat "$work/copy.out")"
exec {held}>&-
status=0
wait_group "$pid" || status=$?
[ "$status" -eq 0 ] || fail "the quick suite of a checkout at \"$copy\" failed: $(cat "$work/copy.out")"

# The checks below play Debian's package tools, or fill a sysroot from
# Debian's packages: a machine without dpkg and apt leaves them out.
if ! have_debian_packages; then
    set_aside "the scripts' checks of installs and of the other architectures' gate (they need dpkg and apt)"
    exit $failed
fi

# A toolchain whose programs cannot run at all: its failure is reported with
# the status, and the other architectures are still played.
cat >"$work/no-emulator.cmake" <<EOF
include("$project_root/cmake/toolchains/i386.cmake")
set(CMAKE_CROSSCOMPILING_EMULATOR false)
EOF
status=0
run_job tests/arches.sh "$work/no-emulator.cmake" cmake/toolchains/i386.cmake >"$work/out" 2>"$work/err" || status=$?
if ! { [ $status -eq 1 ] && grep -q '^no-emulator: the golden animations failed' "$work/err" &&
    grep -q '^    snakes at 1920x1080 ended with status 1' "$work/err" &&
    grep -q 'i386: the golden animations at 1920x1080 64x48, call for call' "$work/out"; }; then
    fail "tests/arches.sh with a toolchain that cannot run ended with status $status and said: $(cat "$work/out" "$work/err")"
fi

# A sysroot fill whose last step fails (the unpacked folder cannot be put in
# place) is reported as a failure, and leaves no sysroot that looks filled.
mkdir -p "$work/failing-mv"
printf '#!/bin/sh\necho "mv: a broken mv" >&2\nexit 1\n' >"$work/failing-mv/mv"
chmod +x "$work/failing-mv/mv"
status=0
run_job env PATH="$work/failing-mv:$PATH" XDG_CACHE_HOME="$work/cache-mv" tests/arches.sh cmake/toolchains/i386.cmake \
    >"$work/out" 2>"$work/err" || status=$?
if ! { [ $status -eq 1 ] && grep -q '^i386: could not put the sysroot in place' "$work/err" &&
    [ ! -e "$work/cache-mv/sdl-drawings/sysroots/i386/.filled" ]; }; then
    fail "tests/arches.sh whose sysroot could not be put in place ended with status $status and said: $(cat "$work/out" "$work/err")"
fi

# A sysroot fill interrupted while it unpacks: nothing is left that a later
# run could take for a filled sysroot.
interrupt INT 130 "$(realpath "$(command -v dpkg-deb)")" \
    env XDG_CACHE_HOME="$work/cache" tests/arches.sh cmake/toolchains/i386.cmake
left=$(find "$work/cache/sdl-drawings/sysroots" -mindepth 1 -maxdepth 1 ! -name '*.lock' -printf '%f ')
[ -z "$left" ] || fail "an interrupted fill of the i386 sysroot left $left"

# Installing, as a user whose sudo asks for a password, in a real terminal
# (script(1) gives the run a pseudo-terminal). Stand-ins on PATH play the
# package system: dpkg-query finds every package installed, but for another
# architecture (arm64) only; id says the user is not
# root; sudo, as Debian's, needs the terminal, resets the environment and
# runs the command in a terminal of its own (use_pty), so that a Ctrl-C
# reaches the command alone; apt-get records how it was run and the signals
# it got, and, when asked to be slow, waits until it is interrupted and then,
# as apt does while dpkg runs, says so and ends well; dpkg-query then reports
# a half-installed package.
fakes=$work/fakes
mkdir -p "$fakes"
cat >"$fakes/dpkg-query" <<'EOF'
#!/bin/sh
case "$*" in
    *db:Status-Status*) [ ! -e "$(dirname "$0")/half-installed" ] || echo "half-installed cmake" ;;
    *) echo "arm64 install ok installed" ;;
esac
EOF
cat >"$fakes/id" <<'EOF'
#!/bin/sh
if [ "$1" = -u ]; then echo 1000; else exec /usr/bin/id "$@"; fi
EOF
cat >"$fakes/sudo" <<'EOF'
#!/bin/bash
if ! { : </dev/tty; } 2>/dev/null; then
    echo "sudo: a terminal is required to read the password" >&2
    exit 1
fi
exec 3>&1 4>&2
exec script -qec "$(printf '%q ' env -i PATH="$PATH" "$@") >&3 2>&4" /dev/null
EOF
cat >"$fakes/apt-get" <<'EOF'
#!/bin/bash
fakes=$(dirname "$0")
terminal=no
{ : </dev/tty; } 2>/dev/null && terminal=yes
command=
for word in "$@"; do
    case $word in update | install) command=$word ;; esac
done
echo "$command frontend=${DEBIAN_FRONTEND:-unset} terminal=$terminal" >>"$fakes/log"
if [ "$command" != install ] || [ ! -e "$fakes/slow" ]; then
    exit 0
fi
trap 'echo INT >>"$fakes/log"; touch "$fakes/half-installed"
      echo "W: Operation was interrupted before it could finish" >&2; exit 0' INT
trap 'echo TERM >>"$fakes/log"; exit 100' TERM
touch "$fakes/installing"
for _ in $(seq 300); do sleep 0.1; done
echo "not interrupted" >>"$fakes/log"
EOF
chmod +x "$fakes"/*
# in_terminal OUT COMMAND: runs the shell COMMAND in a pseudo-terminal, its
# keyboard fed from the pipe $work/keys and its screen written to OUT, and
# sets started_pid.
mkfifo "$work/keys"
exec {keys}<>"$work/keys"
in_terminal() {
    # A background command's standard input is /dev/null unless it is
    # redirected within the command itself.
    # shellcheck disable=SC2016 # the inner bash expands its own arguments
    start_group env --default-signal=INT bash -c 'exec script -qefc "$1" /dev/null <"$2"' in_terminal "$2" \
        "$work/keys" >"$1" 2>&1
}
terminal_run="exec env PATH='$fakes:$PATH' DISPLAY=$no_display ./run.sh snakes"

status=0
in_terminal "$work/install.out" "$terminal_run"
wait_group "$started_pid" || status=$?
grep -q "Cannot use the display $no_display" "$work/install.out" ||
    fail "a run whose install went through did not go on: status $status, $(cat "$work/install.out")"
[ "$(cat "$fakes/log")" = "update frontend=noninteractive terminal=yes
install frontend=noninteractive terminal=yes" ] ||
    fail "apt-get was not run through sudo with the terminal and DEBIAN_FRONTEND: $(cat "$fakes/log")"

rm -f "$fakes/log"
touch "$fakes/slow"
status=0
in_terminal "$work/install.out" "$terminal_run"
pid=$started_pid
for _ in $(seq 100); do
    [ -e "$fakes/installing" ] && break
    sleep 0.1
done
printf '\003' >&"$keys"
wait_group "$pid" || status=$?
[ "$status" -eq 130 ] || fail "Ctrl-C during the install: status $status (expected 130)"
if ! { grep -q 'INT' "$fakes/log" && ! grep -q 'TERM' "$fakes/log"; }; then
    fail "Ctrl-C during the install did not reach apt-get as a SIGINT alone: $(cat "$fakes/log")"
fi
grep -q 'dpkg --configure -a' "$work/install.out" ||
    fail "Ctrl-C that left dpkg interrupted did not say how to mend it: $(cat "$work/install.out")"
rm -f "$fakes/log" "$fakes/slow"
status=0
in_terminal "$work/install.out" "$terminal_run"
wait_group "$started_pid" || status=$?
if ! { [ "$status" -eq 1 ] && grep -q 'dpkg was left interrupted.*(cmake).*sudo dpkg --configure -a' "$work/install.out" &&
    [ ! -e "$fakes/log" ]; }; then
    fail "a run after an interrupted dpkg did not stop before apt-get and say so: $(cat "$work/install.out")"
fi
# The stand-in dpkg is whole again for the checks after this one.
rm -f "$fakes/log" "$fakes/half-installed"

# Waiting while another install holds the package system's lock (as root,
# who may take it): the run says so, waits, and then installs.
if [ "$(id -u)" -eq 0 ]; then
    start_group flock /var/lib/dpkg/lock-frontend sleep 3
    locker=$started_pid
    sleep 0.5
    status=0
    in_terminal "$work/install.out" "$terminal_run"
    wait_group "$started_pid" || status=$?
    wait_group "$locker" || true
    if ! { grep -q 'Another install is running' "$work/install.out" && grep -q '^install ' "$fakes/log" &&
        ! grep -q 'dpkg was left interrupted' "$work/install.out"; }; then
        fail "a run while another install held dpkg's lock did not wait and then install: $(cat "$work/install.out")"
    fi
fi

# A scratch folder that cannot be made stops the script at once, naming
# where.
status=0
run_job env PATH="$fakes:$PATH" TMPDIR="$work/no-such-folder" DISPLAY=$no_display ./run.sh snakes \
    >"$work/out" 2>"$work/err" </dev/null || status=$?
if ! { [ "$status" -eq 1 ] && grep -q "cannot make a scratch file or folder in $work/no-such-folder" "$work/err" &&
    ! grep -q 'Could not install' "$work/err"; }; then
    fail "an install with a TMPDIR that does not exist ended with status $status and said: $(cat "$work/err")"
fi

exit $failed
