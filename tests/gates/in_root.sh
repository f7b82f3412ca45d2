#!/usr/bin/env bash
# mmdebstrap's hook of tests/gates/release.sh: in the fresh root ROOT, whose
# /srv/sdl-drawings holds a copy of the checkout, runs ./test.sh --quick and
# then ./test.sh, as a new user of that release would, as root of the root,
# in a PID namespace of its own (whatever they leave running ends with
# them), and leaves their status in ROOT/srv/status for the last hook.
#   in_root.sh ROOT
set -u
root=$1
# shellcheck source=scripts/lib/processes.sh
source "$(dirname "$(realpath "$0")")/../../scripts/lib/processes.sh"
# Nothing of mmdebstrap's own descriptors reaches the gates.
# shellcheck disable=SC2016 # the inner sh expands its own arguments
"${only_standard_fds[@]}" unshare --pid --fork --kill-child --mount --propagation private sh -c '
    # The root a mount point, as the mount namespaces made inside it need.
    mount --rbind "$1" "$1" && mount -t proc proc "$1/proc" &&
    exec chroot "$1" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 TERM=dumb CI="${CI:-}" \
        sh -c "cd /srv/sdl-drawings && ./test.sh --quick && ./test.sh"' in-root "$root"
echo $? >"$root/srv/status"
