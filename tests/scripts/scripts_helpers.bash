# shellcheck shell=bash
# What the scripts' checks (tests/scripts/scripts.bats) share: the processes of a
# checked run, marked so that only they are looked for; a run interrupted
# as from a terminal; Wayland compositors; stand-ins for the package system.
# Sourced by the checks, not run.
# shellcheck disable=SC2034 # what the functions set is the checks' to read

# The assertions of bats-support, bats-assert and bats-file.
bats_load_library bats-support
bats_load_library bats-assert
bats_load_library bats-file

# wait_for SECONDS COMMAND...: whether COMMAND succeeds within SECONDS,
# tried ten times a second.
wait_for() {
    local tries=$(( $1 * 10 )) _
    shift
    for _ in $(seq "$tries"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# The processes of one checked run carry a marker in their environment, so
# that only they are looked for, whatever else runs on the machine.
new_mark() {
    mark=scripts-test-$$-$BATS_TEST_NUMBER-$RANDOM
}

# marked_processes [PROGRAM]: the ids of the live processes that carry the
# marker (and run PROGRAM, when it is given).
marked_processes() {
    local file pid
    # Processes that end while grep reads make it complain; that is no fault.
    { grep -lzx "SCRIPTS_TEST_MARK=$mark" /proc/[0-9]*/environ 2>/dev/null || true; } | while read -r file; do
        pid=${file#/proc/}
        pid=${pid%/environ}
        # The same file, whatever mount namespace the process runs in.
        [ -z "${1:-}" ] || [ "/proc/$pid/exe" -ef "$1" ] || continue
        echo "$pid"
    done
}

# runs_program PROGRAM: whether a marked process runs PROGRAM.
runs_program() { [ -n "$(marked_processes "$1")" ]; }


# no_marked_process: whether no marked process is left.
no_marked_process() { [ -z "$(marked_processes)" ]; }

# wait_until_unmarked: waits up to two seconds for the marked processes to
# be gone, and prints those that are left.
wait_until_unmarked() {
    wait_for 2 no_marked_process || marked_processes | xargs -r ps -o pid=,args= -p
}

# interrupt SIGNAL STATUS PROGRAM COMMAND...: starts COMMAND as from a
# terminal, waits until it runs PROGRAM, sends SIGNAL to COMMAND alone, and
# checks that it ends with STATUS within four seconds, says so on its own
# standard error, and leaves no process of its own and no scratch folder.
# Four seconds is more than a busy machine takes to stop, and less than the
# step a script that let PROGRAM run on would wait for (snakes' five
# seconds, a frozen X server's ten-second check); one that let landscape's
# two seconds run on would end well, not with STATUS.
interrupt() {
    local signal=$1 want=$2 program=$3
    shift 3
    local tmp=$BATS_TEST_TMPDIR/tmp out=$BATS_TEST_TMPDIR/interrupted.out
    mkdir -p "$tmp"
    new_mark
    # A shell puts background commands' SIGINT aside; a terminal would not.
    env --default-signal=INT SCRIPTS_TEST_MARK="$mark" TMPDIR="$tmp" "$@" >"$out" 2>&1 3>&- &
    local pid=$! status=0
    if ! wait_for 60 runs_program "$program"; then
        kill -TERM "$pid" 2>/dev/null || true
        wait "$pid" || true
        echo "$* never started $program: $(cat "$out")"
        return 1
    fi
    local sent=$EPOCHREALTIME
    kill -"$signal" "$pid"
    wait "$pid" || status=$?
    local took
    took=$(awk -v a="$sent" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.2f", b - a }')
    # In the checks' log, how long a stop takes on this machine as it is.
    echo "# SIG$signal: stopped in $took s" >&3
    output=$(cat "$out")
    assert_equal "$status" "$want"
    awk -v t="$took" 'BEGIN { exit !(t <= 4) }' || fail "$* took $took s to stop after SIG$signal"
    assert_output --partial "interrupted; stopping what it started"
    assert_equal "$(wait_until_unmarked)" ""
    assert_equal "$(ls -A "$tmp")" ""
}

# no_display: a display of this machine with no X server behind it. The
# scripts can tell that there is none before they install anything; through
# localhost (localhost$(no_display)) they have to ask an X client, and so
# install one first.
no_display() {
    # shellcheck source=scripts/lib/displays.sh
    source "$BATS_TEST_DIRNAME/../../scripts/lib/displays.sh"
    local number=99
    # The scripts' own rule, and no lock file of a server starting here.
    while x_server_listens $number || [ -e "/tmp/.X$number-lock" ]; do number=$((number + 1)); done
    echo ":$number"
}

# start_compositor SOCKET COMMAND...: starts the Wayland compositor COMMAND,
# headless, in a runtime folder of its own (wl_runtime; sway is given a
# configuration of floating windows there), and waits for its display socket
# SOCKET; sets compositor_pid. As root it runs as nobody: sway refuses root,
# and the folder is nobody's.
start_compositor() {
    local socket=$1
    shift
    wl_runtime=$(mktemp -d /tmp/scripts-test-wayland.XXXXXX)
    printf 'xwayland disable\noutput * resolution 1920x1080\nfor_window [title=".*"] floating enable\n' \
        >"$wl_runtime/sway.config"
    chmod 644 "$wl_runtime/sway.config"
    [ "$1" != sway ] || set -- "$@" -c "$wl_runtime/sway.config"
    local as_user=()
    if [ "$(id -u)" -eq 0 ]; then
        chown nobody:nogroup "$wl_runtime"
        as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
    fi
    env -i PATH=/usr/bin:/bin HOME="$wl_runtime" XDG_RUNTIME_DIR="$wl_runtime" WLR_BACKENDS=headless \
        WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman "${as_user[@]}" "$@" \
        >"$BATS_TEST_TMPDIR/compositor.log" 2>&1 3>&- &
    compositor_pid=$!
    wait_for 10 test -S "$wl_runtime/$socket" && return 0
    echo "$* did not start: $(cat "$BATS_TEST_TMPDIR/compositor.log")"
    return 1
}

# stop_compositor: stops what start_compositor started and removes its folder.
stop_compositor() {
    if [ -n "${compositor_pid:-}" ]; then
        kill -KILL "$compositor_pid" 2>/dev/null || true
        wait "$compositor_pid" 2>/dev/null || true
        compositor_pid=
    fi
    [ -z "${wl_runtime:-}" ] || rm -rf "$wl_runtime"
}

# make_fakes: stand-ins on PATH, in $fakes, that play the package system for
# a user whose sudo asks for a password, in a real terminal (in_terminal):
# dpkg-query finds every package installed, but for another architecture
# (arm64) only; dpkg --audit finds a half-installed package once apt-get was
# interrupted; id says the user is not root; sudo, as Debian's, needs the
# terminal, resets the environment and runs the command in a terminal of its
# own (use_pty), so that a Ctrl-C reaches the command alone; apt-get records
# how it was run and the signals it got, and, when asked to be slow, waits
# until it is interrupted and then, as apt does while dpkg runs, says so and
# ends well; and, when
# asked to, apt-get finds another install's lock once, and sudo asks for a
# password.
make_fakes() {
    fakes=$BATS_TEST_TMPDIR/fakes
    mkdir -p "$fakes"
    cat >"$fakes/dpkg-query" <<'EOF'
#!/bin/sh
echo "arm64 install ok installed"
EOF
    cat >"$fakes/dpkg" <<'EOF'
#!/bin/sh
if [ "$1" != --audit ]; then exec /usr/bin/dpkg "$@"; fi
[ -e "$(dirname "$0")/half-installed" ] || exit 0
echo "The following packages are only half configured, probably due to problems"
echo "configuring them the first time.  The configuration should be retried using"
echo "dpkg --configure <package> or the configure menu option in dselect:"
echo " cmake                cross-platform make"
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
# Asked to, it asks for a password, which a Ctrl-C ends as sudo's does.
if [ -e "$(dirname "$0")/ask" ]; then
    [ -n "${FAKE_SUDO_ASKING:-}" ] || FAKE_SUDO_ASKING=1 exec env --default-signal=INT "$0" "$@"
    printf '[sudo] password: ' >/dev/tty
    read -r -s _ </dev/tty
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
asked=yes
for word in "$@"; do
    case $word in
        update | install) command=$word ;;
        -y | --yes | --assume-yes) asked=no ;;
    esac
done
echo "$command frontend=${DEBIAN_FRONTEND:-unset} terminal=$terminal asked=$asked" >>"$fakes/log"
# Asked to, it finds another install's lock once, as apt-get update does not
# wait for it.
if [ -e "$fakes/locked" ]; then
    rm "$fakes/locked"
    echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 1 (apt-get)" >&2
    echo "N: Be aware that removing the lock file is not a solution and may break your system." >&2
    exit 100
fi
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
}

# in_terminal OUT COMMAND: runs the shell COMMAND in a pseudo-terminal, its
# keyboard fed from the pipe $BATS_TEST_TMPDIR/keys (open as keys) and its
# screen written to OUT; sets terminal_pid.
in_terminal() {
    [ -p "$BATS_TEST_TMPDIR/keys" ] || mkfifo "$BATS_TEST_TMPDIR/keys"
    [ -n "${keys:-}" ] || exec {keys}<>"$BATS_TEST_TMPDIR/keys"
    # A background command's standard input is /dev/null unless it is
    # redirected within the command itself.
    # shellcheck disable=SC2016 # the inner bash expands its own arguments
    env --default-signal=INT bash -c 'exec script -qefc "$1" /dev/null <"$2"' in_terminal "$2" \
        "$BATS_TEST_TMPDIR/keys" >"$1" 2>&1 3>&- &
    terminal_pid=$!
}

# in_stand_in_package_system: starts a process in a mount namespace of its
# own (stand_in_pid, for nsenter -t PID -m -r: -r keeps a root's own root
# when the checks run in one) where /var/lib/dpkg is a
# stand-in: dpkg's status of the machine's packages, and locks that nothing
# else takes. What is done there never reaches the machine's package system.
# It ends with the check. Takes root.
in_stand_in_package_system() {
    local status=$BATS_TEST_TMPDIR/dpkg-status
    cp /var/lib/dpkg/status "$status"
    # shellcheck disable=SC2016 # the inner sh expands its own arguments
    unshare --mount --propagation private sh -c 'mount -t tmpfs stand-in /var/lib/dpkg &&
        cp "$1" /var/lib/dpkg/status && mkdir /var/lib/dpkg/updates /var/lib/dpkg/info &&
        touch /var/lib/dpkg/lock-frontend /var/lib/dpkg/lock "$1.ready" && exec sleep 300' \
        stand-in "$status" 3>&- &
    # unshare runs sh itself, which becomes the sleep.
    stand_in_pid=$!
    wait_for 10 test -e "$status.ready"
}

# machine_without DIR PATTERN...: fills DIR with links to every program on
# the machine's PATH whose name matches none of the shell PATTERNs: a machine
# without them.
machine_without() {
    local into=$1 dir program name pattern
    shift
    mkdir -p "$into"
    for dir in /usr/local/sbin /usr/local/bin /usr/sbin /usr/bin /sbin /bin; do
        for program in "$dir"/*; do
            [ -e "$program" ] || continue
            name=${program##*/}
            for pattern in "$@"; do
                # shellcheck disable=SC2254 # the pattern is the caller's
                case $name in $pattern) continue 2 ;; esac
            done
            [ -e "$into/$name" ] || ln -s "$program" "$into/$name"
        done
    done
}

# copy_checkout_of SOURCE DIR: copies the checkout at SOURCE into DIR, as the
# scripts' own copy_checkout does.
copy_checkout_of() {
    # shellcheck disable=SC2016 # the inner bash expands its own arguments
    bash -c 'source "$1/scripts/lib/build.sh" && project_root=$1 copy_checkout "$2"' copy "$1" "$2"
}
