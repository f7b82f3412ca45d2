# shellcheck shell=bash
# Process groups, scratch folders and signals, for the scripts: what a
# script starts runs in a group of its own and what it makes is a scratch
# folder, and both are ended and removed when it ends, however it ends; a
# Ctrl-C or SIGTERM stops it at once. Sourced, not run; a script takes
# charge of its processes and signals with take_charge.

# take_charge: keeps the script's own standard error (script_stderr), for
# the messages of a Ctrl-C that arrives while a step's output goes to a log
# file; and ends and removes what the script started and made when it ends,
# however it ends.
take_charge() {
    exec {script_stderr}>&2
    trap clean_up EXIT
    trap 'on_signal 130' INT
    trap 'on_signal 143' TERM
}

# What the script started and what it made, ended and removed when it ends:
# process groups and scratch folders; and how long, in tenths of a second,
# each group that stops itself is given to do so (patience).
started_groups=()
scratch_dirs=()
declare -A patience=()

# stop_group PID: ends the process group that PID leads, and all in it:
# SIGTERM, then SIGKILL for whatever is left after a second, or after the
# group's patience. Just after start_group, PID may not have made its group
# yet (setsid has not run): the group is then waited for, as it comes a
# moment later.
stop_group() {
    local _
    for _ in $(seq "${patience[$1]:-10}"); do
        if kill -TERM -- "-$1" 2>/dev/null; then
            sleep 0.1
            kill -0 -- "-$1" 2>/dev/null || return 0
        elif still_starting "$1"; then
            sleep 0.1
        else
            return 0
        fi
    done
    kill -KILL -- "-$1" 2>/dev/null || true
}

# still_starting PID: whether PID runs but has not yet made a group of its
# own (an ended PID that nobody has waited for yet does not run).
still_starting() {
    local stat
    { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 1
    stat=${stat##*) }
    [ "${stat%% *}" != Z ]
}

clean_up() {
    local i dir
    # A group started the moment the signal came, before start_group could
    # note it: the shell has forked it ($!), and it is stopped too.
    [ -z "${starting_group:-}" ] || [ -z "${!:-}" ] || started_groups+=("$!")
    starting_group=
    # The latest first: a program before the X server it draws on.
    for ((i = ${#started_groups[@]} - 1; i >= 0; i--)); do
        stop_group "${started_groups[$i]}"
    done
    started_groups=()
    for dir in "${scratch_dirs[@]}"; do
        rm -rf "$dir"
    done
    scratch_dirs=()
}

# say_interrupted: says, on the script's own standard error, that it was
# interrupted and stops.
say_interrupted() {
    # On a line of its own, also after a progress line of apt's.
    [ ! -t "$script_stderr" ] || echo >&"$script_stderr"
    echo "$(basename "$0"): interrupted; stopping what it started." >&"$script_stderr"
}

# on_signal STATUS: stops the script at once with STATUS, ending everything
# it started.
on_signal() {
    # Once: a Ctrl-C from the terminal, and then the SIGTERM that a caller
    # passes on, stop it once and completely.
    trap '' INT TERM
    [ -n "${quiet_interrupt:-}" ] || say_interrupted
    clean_up
    exit "$1"
}

# make_scratch_dir: makes a new folder, removed when the script ends, and
# sets scratch to it.
make_scratch_dir() {
    scratch=$(new_temp -d) || exit 1
    scratch_dirs+=("$scratch")
}

# new_temp [-d] [TEMPLATE]: mktemp's new file or folder; when none can be
# made, says where and stops the script.
new_temp() {
    local made
    if ! made=$(mktemp "$@" 2>/dev/null); then
        local where=${TMPDIR:-/tmp}
        [ $# -eq 0 ] || [ "${!#}" = -d ] || where=$(dirname "${!#}")
        echo "$(basename "$0"): cannot make a scratch file or folder in $where." >&"${script_stderr:-2}"
        exit 1
    fi
    echo "$made"
}

# start_group CMD...: starts CMD in the background in a session and process
# group of its own, and sets started_pid. Ctrl-C reaches the script, not
# CMD; the script then ends CMD with everything CMD started.
start_group() {
    starting_group=yes
    setsid "$@" &
    started_pid=$!
    started_groups+=("$started_pid")
    starting_group=
}

# forget_group PID: PID has ended and was waited for.
forget_group() {
    local kept=() pid
    for pid in "${started_groups[@]}"; do
        [ "$pid" = "$1" ] || kept+=("$pid")
    done
    started_groups=("${kept[@]}")
}

# wait_group PID: waits for CMD that start_group started as PID and returns
# its status. A signal interrupts the wait at once.
wait_group() {
    local status=0
    wait "$1" || status=$?
    forget_group "$1"
    return "$status"
}

# run_job CMD...: runs CMD as start_group does and waits for it; returns its
# status.
run_job() {
    start_group "$@"
    wait_group "$started_pid"
}

# run_stopping_job CMD...: run_job for a CMD that stops itself and what it
# started on SIGTERM (another of the project's scripts, or a tool that runs
# them): as its own stop takes a second for each script within, it is given
# ten before it is killed.
run_stopping_job() {
    start_group "$@"
    give_patience 100 "$started_pid"
    wait_group "$started_pid"
}

# give_patience TENTHS PID: the group that PID leads is given TENTHS of a
# second to stop on SIGTERM before it is killed.
give_patience() {
    patience[$2]=$1
}

# only_standard_fds: the command prefix that runs a command with no file
# descriptor open but its standard input, output and error. A tool that
# takes the lowest free descriptor and hands its number to dash, which reads
# one digit only (mmdebstrap does), fails when the script's callers leave
# many open.
# shellcheck disable=SC2016,SC2034 # the inner bash expands its own arguments; for the scripts that source this
only_standard_fds=(bash -c 'for fd in /proc/$$/fd/*; do fd=${fd##*/}; [ "$fd" -le 2 ] || eval "exec $fd>&-"; done
    exec "$@"' only-standard-fds)
