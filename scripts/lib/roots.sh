# shellcheck shell=bash
# shellcheck disable=SC2154 # scratch comes from make_scratch_dir, in scripts/lib/processes.sh
# Fresh roots of Debian's releases, for tests/gates/releases.sh and
# tests/gates/package.sh. Each release's base, Debian's minimal system with apt, is
# made by mmdebstrap from the machine's Debian mirror and kept as a tarball,
# $cache/RELEASE.tar; every run unpacks it anew into $cache/RELEASE, keeping
# only apt's downloaded packages and what the runs inside keep in their own
# cache, and enters it in namespaces of its own. Sourced, not run, on a
# machine with Debian's package tools; a script that uses it calls
# prepare_roots first.

# prepare_roots: installs what the roots need (without root, user
# namespaces with subordinate ids take newuidmap and newgidmap), and sets
# cache, the roots' folder in the user's cache; work, the script's scratch
# folder; mirror and security, the machine's Debian mirror and security
# mirror as its apt knows them (Debian's own when it knows none); and how
# the roots are owned and entered:
# - As root the roots' files are root's, and the namespaces are plain ones.
# - Without root, mmdebstrap's unshare mode makes the roots in a user
#   namespace whose root is the user's first subordinate id, and so are they
#   entered and written: as_owner runs a command as that root. That root may
#   not pass through the folders above the cache, such as a home that only
#   its user may enter (Debian 13 makes new homes 0700): its commands start
#   in the roots' folder, which the user enters first (from_cache), and name
#   what is in it by relative paths (owner_path).
prepare_roots() {
    local needs=(releases)
    [ "$(id -u)" -eq 0 ] || needs+=(releases-user)
    ensure_needs "${needs[@]}"
    cache=${XDG_CACHE_HOME:-$HOME/.cache}/sdl-drawings/roots
    mkdir -p "$cache"
    make_scratch_dir
    work=$scratch
    local repositories
    # shellcheck disable=SC2016 # $(LABEL) and $(REPO_URI) are apt's fields, not the shell's
    repositories=$(apt-get indextargets --format '$(LABEL) $(REPO_URI)' 2>/dev/null || true)
    mirror=$(awk '$1 == "Debian" { print $2; exit }' <<<"$repositories")
    security=$(awk '$1 == "Debian-Security" { print $2; exit }' <<<"$repositories")
    mirror=${mirror:-http://deb.debian.org/debian/}
    security=${security:-http://deb.debian.org/debian-security/}
    owner_namespace=()
    from_cache=()
    as_owner=()
    if [ "$(id -u)" -eq 0 ]; then
        mode=root
    else
        mode=unshare
        owner_namespace=(--map-auto --setuid 0 --setgid 0)
        from_cache=(env -C "$cache")
        as_owner=("${from_cache[@]}" unshare "${owner_namespace[@]}")
    fi
}

# name_of RELEASE: how a user knows it.
name_of() { case "$1" in bookworm) echo "Debian 12" ;; trixie) echo "Debian 13" ;; *) echo "Debian $1" ;; esac; }

# sources_of RELEASE: its apt sources, one line each.
sources_of() {
    if [ "$1" = testing ]; then
        echo "deb $mirror testing main"
    else
        echo "deb $mirror $1 main"
        echo "deb $mirror $1-updates main"
        echo "deb $security $1-security main"
    fi
}

# owner_path PATH: PATH, in the roots' folder, as the roots' owner names it.
owner_path() {
    if [ "$mode" = root ]; then
        echo "$1"
    else
        echo "./${1#"$cache"/}"
    fi
}

# make_owned_folder DIR: makes DIR, in the roots' folder, owned by the roots'
# owner. Without root, the user makes it and then hands it over, in a user
# namespace where both the user and the subordinate ids are mapped, as
# mmdebstrap does.
make_owned_folder() {
    mkdir "$1"
    [ "$mode" = unshare ] || return 0
    local users groups
    users=$(awk -F: -v name="$(id -un)" -v id="$(id -u)" '$1 == name || $1 == id { print $3; exit }' /etc/subuid)
    groups=$(awk -F: -v name="$(id -gn)" -v id="$(id -g)" '$1 == name || $1 == id { print $3; exit }' /etc/subgid)
    run_job "${from_cache[@]}" unshare --map-user="${users:-65536}" --map-users=auto --map-group="${groups:-65536}" \
        --map-groups=auto --setuid 0 --setgid 0 chown 0:0 "$(owner_path "$1")"
}

# remove_root DIR: removes a root, or what is left of one. Its folder
# itself is the user's to remove from the cache folder.
remove_root() {
    [ -e "$1" ] || return 0
    [ ${#as_owner[@]} -eq 0 ] || run_job "${as_owner[@]}" rm -rf "$(owner_path "$1")" 2>/dev/null || true
    rm -rf "$1"
}

# enter_root ROOT: sets in_root to the command that runs a command in ROOT,
# in new mount and PID namespaces: the root's own /proc, a /dev on a tmpfs
# with the usual devices, pseudo-terminals of its own and a /dev/shm. When
# the command ends, or is killed, every process and every mount of the
# namespaces ends with it. The command starts from a clean environment (a
# system PATH, root's HOME, a UTF-8 locale); VAR=VALUE words before it add
# to that.
enter_root() {
    # shellcheck disable=SC2016 # a script for the inner bash, which expands it
    in_root=("${from_cache[@]}" unshare "${owner_namespace[@]}" --mount --pid --fork --kill-child --propagation private bash -c '
        set -e
        mode=$1 root=$2
        shift 2
        # chroot is a system program, which a user'"'"'s PATH may not reach.
        PATH=$PATH:/usr/sbin:/sbin
        # The paths are taken as they are: the folders above the root may
        # be closed to this namespace, which names it from inside the cache.
        mount() { command mount --no-canonicalize "$@"; }
        # A mount point as its root, which unshare inside it needs.
        mount --rbind "$root" "$root"
        mount -t proc proc "$root/proc"
        mount -t tmpfs -o mode=755,size=1m dev "$root/dev"
        for device in null zero full random urandom tty; do
            # Root makes the device nodes; in a user namespace, which may
            # not, they are bound one by one from the machine onto the tmpfs.
            if [ "$mode" = root ]; then
                cp -a "/dev/$device" "$root/dev/$device"
            else
                touch "$root/dev/$device"
                mount --bind "/dev/$device" "$root/dev/$device"
            fi
        done
        mkdir "$root/dev/pts" "$root/dev/shm"
        mount -t devpts -o newinstance,ptmxmode=0666,mode=620 devpts "$root/dev/pts"
        ln -s pts/ptmx "$root/dev/ptmx"
        mount -t tmpfs -o mode=1777 shm "$root/dev/shm"
        ln -s /proc/self/fd "$root/dev/fd"
        ln -s /proc/self/fd/0 "$root/dev/stdin"
        ln -s /proc/self/fd/1 "$root/dev/stdout"
        ln -s /proc/self/fd/2 "$root/dev/stderr"
        exec chroot "$root" "$@"' in-root "$mode" "$(owner_path "$1")"
        env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8)
}

# make_root RELEASE TARBALL: makes TARBALL, a minimal root of RELEASE with
# apt. Whatever mmdebstrap mounts while it works goes when it ends, however
# it ends: as root it runs in a mount namespace of its own, and its unshare
# mode makes one itself.
make_root() {
    local release=$1 tarball=$2 log=$work/mmdebstrap-$1.log
    # The root is made in mmdebstrap's own scratch folder and written out as
    # a tarball, so that mmdebstrap never has to reach the cache.
    local args=(--mode="$mode" --variant=apt --format=tar --include=git "$release" -)
    local own_mounts=()
    [ "$mode" != root ] || own_mounts=(unshare --mount --propagation private)
    mapfile -t -O ${#args[@]} args < <(sources_of "$release")
    local status=0
    run_job "${own_mounts[@]}" mmdebstrap "${args[@]}" >"$tarball" 2>"$log" || status=$?
    if [ $status -ne 0 ] && grep -q 'Release file .* is expired' "$log"; then
        # The archive keeps a Release file past its date: the root is made,
        # and keeps being updated, from it as it is.
        echo "   the archive's $release Release file is past its date; the root's apt is told to accept that"
        status=0
        run_job "${own_mounts[@]}" mmdebstrap --aptopt='Acquire::Check-Valid-Until "false"' \
            "${args[@]}" >"$tarball" 2>"$log" || status=$?
    fi
    if [ $status -ne 0 ]; then
        echo "$(name_of "$release"): could not make its root. mmdebstrap said:" >&2
        sed 's/^/    /' "$log" >&2
        return 1
    fi
}

# out_of_date ROOT: whether the archive has newer packages than ROOT holds.
out_of_date() {
    local log
    log=$work/update-$(basename "$1").log
    enter_root "$1"
    run_job "${in_root[@]}" sh -c \
        'apt-get update -qq && apt-get -s -qq dist-upgrade' >"$log" 2>&1 ||
        { echo "   the root's apt could not look for updates:"; sed 's/^/    /' "$log"; return 0; }
    grep -q '^Inst ' "$log"
}

# What every run of a release's root keeps from the runs before: apt's
# downloaded packages and the other architectures' sysroots, so that nothing
# is fetched twice. All else is unpacked anew from the base for each run.
kept=(var/cache/apt/archives root/.cache/sdl-drawings/sysroots root/.cache/sdl-drawings/roots)

# prepare_base RELEASE: sets base to RELEASE's base, a tarball of Debian's
# minimal system with apt made by mmdebstrap, made anew when it is missing or
# was made for other sources; and root to the folder its runs are unpacked
# in, which its owner holds.
prepare_base() {
    local release=$1
    base=$cache/$release.tar
    root=$cache/$release
    local recipe
    recipe="$release $mode: $(sources_of "$release" | tr '\n' ' ')"
    [ -d "$root" ] || make_owned_folder "$root" || return 1
    if [ -f "$base" ] && [ "$(cat "$base.made" 2>/dev/null)" = "$recipe" ]; then
        return 0
    fi
    make_base "$release" "$recipe"
}

# make_base RELEASE RECIPE: makes RELEASE's base anew.
make_base() {
    local release=$1 recipe=$2
    echo "   making the $(name_of "$release") base $base ..."
    rm -f "$base.new"
    make_root "$release" "$base.new" || { rm -f "$base.new"; return 1; }
    # Its owner, who unpacks it, reads it.
    chmod 644 "$base.new"
    mv "$base.new" "$base"
    echo "$recipe" >"$base.made"
}

# empty_root: empties root but for what is kept, as its owner.
empty_root() {
    # shellcheck disable=SC2016 # the inner bash expands its own arguments
    run_job "${as_owner[@]}" bash -c '
        set -e
        # empty DIR KEPT...: empties DIR but for the KEPT paths in it, and
        # every folder on the way to one of them but for what leads there.
        empty() {
            local dir=$1 keep spared=()
            shift
            for keep in "$@"; do
                spared+=(! -name "${keep%%/*}")
            done
            find "$dir" -mindepth 1 -maxdepth 1 "${spared[@]}" -exec rm -rf {} +
            for keep in "$@"; do
                [ "${keep#*/}" = "$keep" ] || [ ! -d "$dir/${keep%%/*}" ] || empty "$dir/${keep%%/*}" "${keep#*/}"
            done
        }
        empty "$@"' empty "$(owner_path "$root")" "${kept[@]}"
}

# unpack_root: empties root but for what is kept, and unpacks base into it,
# as its owner, who without root cannot make device nodes (enter_root makes
# /dev).
unpack_root() {
    local owned
    owned=$(owner_path "$root")
    empty_root || return 1
    run_job "${as_owner[@]}" tar -C "$owned" --numeric-owner --exclude="./dev/*" -xf "$(owner_path "$base")" || return 1
    local dir
    for dir in "${kept[@]}"; do
        run_job "${as_owner[@]}" mkdir -p "$owned/$dir" || return 1
    done
    # dpkg writes the packages it unpacks without waiting for each file to
    # reach the disk, as mmdebstrap does while it makes the root: a root
    # lives for one run, and a quarter of each install's time goes.
    # shellcheck disable=SC2016 # the inner sh expands its own arguments
    run_job "${as_owner[@]}" sh -c 'echo force-unsafe-io >"$1/etc/dpkg/dpkg.cfg.d/unsafe-io"' unsafe-io "$owned"
}

# prepare_root RELEASE: sets root to a fresh root of RELEASE, unpacked from
# its base, which is made anew first when the archive has newer packages
# than it holds.
prepare_root() {
    local release=$1
    prepare_base "$release" || return 1
    unpack_root || return 1
    if out_of_date "$root"; then
        make_base "$release" "$(cat "$base.made")" || return 1
        unpack_root || return 1
    fi
    # The machine's name servers as they are now, for the root's apt.
    # shellcheck disable=SC2016 # the inner sh expands its own arguments
    run_job "${as_owner[@]}" sh -c '[ ! -f /etc/resolv.conf ] || cp -L /etc/resolv.conf "$1/etc/resolv.conf"' \
        refresh "$(owner_path "$root")"
}

# copy_root_checkout DIR: DIR, in a fresh root, gets the checkout's files as
# copy_checkout gives them. It is written as the root's owner.
copy_root_checkout() {
    local copy
    copy=$(new_temp -d "$work/checkout.XXXXXX") || exit 1
    copy_checkout "$copy"
    # The root's owner (without root, another id) reads the copy too.
    chmod 711 "$work"
    chmod -R a+rX "$copy"
    # shellcheck disable=SC2016 # the inner bash expands its own arguments
    run_job "${as_owner[@]}" bash -c '
        set -e
        dir=$1 copy=$2
        mkdir -p "$dir"
        cp -R -P --preserve=mode,timestamps "$copy/." "$dir/"' copy-checkout "$(owner_path "$1")" "$copy"
    rm -rf "$copy"
}

