# shellcheck shell=bash
# Displays for the scripts: a private Xvfb, and whether an X server answers.
# Sourced, not run; needs processes.sh.
# shellcheck disable=SC2154 # its variables come from, or go to, the other parts that scripts/setup.sh sources

# start_xvfb SIZE: starts a private Xvfb with one screen of SIZE (such as
# 1920x1080) on a display number it picks itself, checks that it answers,
# and exports DISPLAY. It is stopped when the script ends. Needs xvfb and
# x11-utils.
start_xvfb() {
    make_scratch_dir
    local dir=$scratch number='' _
    # -noreset: the server would otherwise reset each time its last client
    # leaves, such as the check below, and refuse a program starting then.
    start_group Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/xvfb.log"
    local pid=$started_pid
    for _ in $(seq 100); do
        number=$(head -n 1 "$dir/display")
        [ -n "$number" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$number" ] || ! check_x_display ":$number"; then
        echo "Could not start a private Xvfb server${number:+ on display :$number}. Xvfb said:" >&2
        sed 's/^/    /' "$dir/xvfb.log" >&2
        exit 1
    fi
    export DISPLAY=:$number
}

# check_x_display DISPLAY: whether an X server answers on DISPLAY within 10 s.
check_x_display() {
    run_job timeout 10 xdpyinfo -display "$1" >/dev/null 2>&1
}


# x_server_listens NUMBER: whether an X server of this machine listens on
# display :NUMBER: it has a socket there, in the file system or the abstract
# namespace, as /proc/net/unix lists them. A server whose /tmp is not this
# one's (another root, a container sharing the network) answers there all
# the same, through its abstract socket.
x_server_listens() {
    grep -q "/tmp/.X11-unix/X$1\$" /proc/net/unix 2>/dev/null
}
