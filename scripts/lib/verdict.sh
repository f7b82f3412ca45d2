# shellcheck shell=bash
# What the gates share: what could not be proven.
# Sourced, not run.

# set_aside WHAT: names WHAT as something this run could not prove, here and
# in the file that SET_ASIDE names, if any, whence test.sh's last line.
set_aside() {
    echo "   not proven: $1"
    [ -z "${SET_ASIDE:-}" ] || echo "$1" >>"$SET_ASIDE"
}

