# shellcheck shell=bash
# Installing the packages that a command needs, as scripts/packages lists
# them: through apt, as root or through sudo, with the terminal; on a
# machine without Debian's package tools, looking for what they bring.
# Sourced, not run; needs processes.sh.
# shellcheck disable=SC2154,SC2034 # its variables come from, or go to, the other parts that scripts/setup.sh sources

# run_apt ARGS...: runs apt-get ARGS as root (through sudo when needed), in
# the foreground with the terminal: sudo can ask for a password, and apt
# takes a Ctrl-C as it always does, finishing dpkg's step first. A Ctrl-C
# or SIGTERM that reaches the script meanwhile is acted on once apt has
# ended, saying how to mend dpkg if it was left interrupted. sudo resets the
# environment, so the variables are given to env as root; apt's messages
# are in English, so that the script can read them. What apt said on its
# standard error stays in the file apt_said.
run_apt() {
    local said
    said=$(new_temp) || exit 1
    scratch_dirs+=("$said")
    apt_said=$said
    # On a terminal apt shows its progress; in a log it stays short. It waits
    # for the lock of an install that another run started meanwhile.
    local quiet=(-qq)
    [ ! -t 1 ] || quiet=()
    local status=0 signal=
    trap 'signal=130' INT
    trap 'signal=143' TERM
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8 \
        apt-get "${quiet[@]}" -o DPkg::Lock::Timeout=600 "$@" 2>"$said" || status=$?
    trap 'on_signal 130' INT
    trap 'on_signal 143' TERM
    # A lock that another install took first is said by the caller, which
    # waits for it; apt's own words for it would only alarm.
    grep -q '^E: Could not get lock' "$said" || cat "$said" >&2
    # apt took the terminal's Ctrl-C as its own, stopping dpkg between two
    # packages, or ended by it.
    if [ -z "$signal" ] && { grep -q 'Operation was interrupted' "$said" || [ $status -eq 130 ]; }; then
        signal=130
    fi
    if [ -n "$signal" ]; then
        trap '' INT TERM
        say_interrupted
        say_if_dpkg_interrupted >&"$script_stderr" || true
        quiet_interrupt=yes
        on_signal "$signal"
    fi
    return $status
}

# ensure_packages PKG...: installs those of Debian's packages PKG (each named
# once) that are not installed for the machine's own architecture, as root
# or through sudo; otherwise stops and names them. On a machine without
# Debian's package tools, looks for what the packages bring instead
# (ensure_installed).
ensure_packages() {
    if ! have_debian_packages; then
        ensure_installed "$@"
        return
    fi
    local missing=() tries=0
    missing_packages "$@"
    [ ${#missing[@]} -eq 0 ] && return 0

    as_root_or_stop "${missing[@]}"
    while :; do
        # An install under way (another run's, or any apt's) is waited for,
        # and may bring what is missing here.
        if dpkg_busy; then
            echo "Another install is running (apt or dpkg holds the package system's lock);" \
                "waiting for it to finish ..." >&2
            while dpkg_busy; do
                run_job sleep 1
            done
            missing_packages "$@"
            [ ${#missing[@]} -eq 0 ] && return 0
        fi
        if say_if_dpkg_interrupted >&2; then
            exit 1
        fi
        echo "Installing ${missing[*]} ..."
        # On a terminal apt shows what it will install and asks, as it always
        # does; with nobody to answer (CI, a log), it goes ahead.
        local assume_yes=(-y)
        [ ! -t 0 ] || [ ! -t 1 ] || assume_yes=()
        if run_apt update && run_apt install "${assume_yes[@]}" --no-install-recommends "${missing[@]}"; then
            return 0
        fi
        # Another apt may have taken a lock just before this one: apt-get
        # update does not wait for its lock. The lock is waited for, and apt
        # started again.
        if grep -q '^E: Could not get lock' "$apt_said"; then
            if [ $tries -lt 30 ]; then
                [ $tries -gt 0 ] || echo "Another install took the package system's lock first; waiting for it ..." >&2
                tries=$((tries + 1))
                run_job sleep 1
                continue
            fi
            cat "$apt_said" >&2
        fi
        say_if_dpkg_interrupted >&2 ||
            echo "Could not install: ${missing[*]} (sudo or apt-get said why, above). Install them and run this again." >&2
        exit 1
    done
}

# missing_packages PKG...: sets missing to those of PKG, each named once,
# that are not installed for the machine's own architecture.
missing_packages() {
    local pkg native
    local -A seen=()
    missing=()
    native=$(dpkg --print-architecture)
    for pkg in "$@"; do
        [ -z "${seen[$pkg]:-}" ] || continue
        seen[$pkg]=1
        if ! dpkg-query -W -f='${Architecture} ${Status}\n' "$pkg" 2>/dev/null |
            grep -Eq "^($native|all) install ok installed\$"; then
            missing+=("$pkg")
        fi
    done
}

# have_debian_packages: whether the machine has Debian's package tools.
have_debian_packages() {
    command -v dpkg >/dev/null 2>&1 && command -v dpkg-query >/dev/null 2>&1 && command -v apt-get >/dev/null 2>&1
}

# package_locks: the package system's lock files as /proc/locks names
# them, one a line: their device, as MAJOR:MINOR in hex, and their inode (an
# inode number alone may be another file system's).
package_locks() {
    local file device inode
    for file in /var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock; do
        read -r device inode < <(stat -c '%d %i' "$file" 2>/dev/null) || continue
        printf '%02x:%02x:%s\n' $(( (device >> 8) & 0xfff )) $(( (device & 0xff) | ((device >> 12) & 0xfff00) )) "$inode"
    done
}

# dpkg_busy: whether an apt or a dpkg holds one of the package system's
# locks.
dpkg_busy() {
    awk 'NR == FNR { lock[$1] = 1; next } ($6 in lock) { found = 1; exit } END { exit !found }' \
        <(package_locks) /proc/locks 2>/dev/null
}

# ensure_installed PKG...: without Debian's package tools, looks for what
# the Debian packages PKG bring: programs on PATH, libraries where CMake
# finds them. Stops before anything is built when something is missing,
# naming it as any distribution's user knows it.
ensure_installed() {
    local pkg kind name what missing=() libraries=() library_names=() unchecked=
    local -A seen=()
    for pkg in "$@"; do
        while read -r kind name what; do
            if [ -z "$kind" ] || [ -n "${seen[$name]:-}" ]; then
                continue
            fi
            seen[$name]=1
            case $kind in
                program) command -v "$name" >/dev/null 2>&1 || missing+=("$name (a program)") ;;
                library) libraries+=("$name"); library_names+=("$what") ;;
            esac
        done < <(provided_by "$pkg")
    done
    # The libraries are looked for as the build looks for them, by CMake,
    # which needs itself and a C++ compiler for that.
    if [ ${#libraries[@]} -gt 0 ] && command -v cmake >/dev/null 2>&1 && command -v c++ >/dev/null 2>&1; then
        local probe i
        probe=$(new_temp -d) || exit 1
        scratch_dirs+=("$probe")
        run_job cmake -S "$project_root/cmake/libraries" -B "$probe" -DLIBRARIES="${libraries[*]}" \
            >"$probe/log" 2>&1 || true
        for i in "${!libraries[@]}"; do
            grep -q "^-- found ${libraries[$i]}\$" "$probe/log" || missing+=("${library_names[$i]} (a library)")
        done
    elif [ ${#libraries[@]} -gt 0 ]; then
        unchecked="Not looked for yet, as that takes CMake and a C++ compiler: $(printf '%s, ' "${library_names[@]}" |
            sed 's/, $//') (libraries)."
    fi
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Missing: $(printf '%s, ' "${missing[@]}" | sed 's/, $//')." >&2
    [ -z "${unchecked:-}" ] || echo "$unchecked" >&2
    echo "Install them with your distribution's packages and run this again." \
        "(On Debian, with dpkg and apt, this script would have installed them itself.)" >&2
    exit 1
}

# provided_by PKG: what the Debian package PKG brings that the scripts use,
# as scripts/packages says, one "program NAME" or "library CMAKE-PACKAGE
# WHAT" a line; nothing for what is not looked for (Mesa's drivers, which
# every distribution's OpenGL brings). A package the list does not name is
# looked for as a program of its name.
provided_by() {
    local found
    found=$(awk -v p="$1" '!/^#/ && $1 == p {
        $1 = $2 = $3 = ""; sub(/^ +/, ""); n = split($0, items, / ; /)
        for (i = 1; i <= n; i++) if (items[i] != "-") print items[i]
        found = 1; exit }
        END { if (!found) print "unlisted" }' "$project_root/scripts/packages")
    if [ "$found" = unlisted ]; then
        echo "program $1"
    elif [ -n "$found" ]; then
        echo "$found"
    fi
}

# packages_for NEED...: the packages that scripts/packages lists for any of
# the NEEDs on the machine's Debian release, one a line, each once.
packages_for() {
    local gcc=
    command -v g++ >/dev/null 2>&1 && gcc=$(g++ -dumpversion | cut -d. -f1)
    awk -v needs=" $* " -v version="$debian_version" -v gcc="$gcc" '
        /^#/ || NF < 4 { next }
        {
            if ($3 ~ /^[0-9]+-$/ && version + 0 > $3 + 0) next
            if ($3 ~ /^[0-9]+\+$/ && version + 0 < $3 + 0) next
            n = split($2, served, ",")
            for (i = 1; i <= n; i++) if (index(needs, " " served[i] " ")) {
                name = $1; gsub(/@gcc@/, gcc, name)
                if (!(name in seen)) { seen[name] = 1; print name }
                break
            }
        }' "$project_root/scripts/packages"
}

# say_if_dpkg_interrupted: whether dpkg was left with packages half installed
# or half configured, as dpkg --audit says (to any user); if so, says how to
# mend it.
say_if_dpkg_interrupted() {
    # A dpkg or apt at work is not an interrupted one.
    ! dpkg_busy || return 1
    local audit
    audit=$(dpkg --audit 2>/dev/null | sed -n 's/^ \([^ ]*\) .*/\1/p' | tr '\n' ' ' || true)
    [ -n "$audit" ] || [ -n "$(ls -A /var/lib/dpkg/updates 2>/dev/null)" ] || return 1
    local sudo=
    [ "$(id -u)" -eq 0 ] || sudo="sudo "
    echo "dpkg was left interrupted, with packages not fully installed${audit:+ (${audit% })}." \
        "Mend it with \"${sudo}dpkg --configure -a\", then run this again."
}

# as_root_or_stop WHAT...: sets as_root to the command prefix that runs as
# root (nothing, or sudo); without either, stops and says what is missing.
as_root_or_stop() {
    as_root=()
    [ "$(id -u)" -eq 0 ] && return 0
    if command -v sudo >/dev/null 2>&1; then
        as_root=(sudo)
        return 0
    fi
    echo "These are missing: $*" >&2
    echo "Install them as root and run this again." >&2
    exit 1
}

# ensure_needs NEED...: ensure_packages for what scripts/packages lists for
# the NEEDs.
ensure_needs() {
    local packages
    mapfile -t packages < <(packages_for "$@")
    ensure_packages "${packages[@]}"
}

# state_changes BEFORE STATE: what differs between BEFORE, what the
# function STATE (installed_state) said then, and what it
# says now: "added ..." and "removed ..." lines.
state_changes() {
    local changed
    # diff's status says only that they differ; what differs is looked at.
    changed=$(diff <(grep -v '^$' <<<"$1" | sort) <("$2" | sort) || true)
    sed -n 's/^< /removed /p; s/^> /added /p' <<<"$changed"
}

# installed_state: every package that dpkg knows, with its version and
# status, one a line.
installed_state() {
    # dpkg's abbreviated status ends with a space for most packages.
    dpkg-query -W -f='${binary:Package} ${Version} ${db:Status-Abbrev}\n' | sed 's/ *$//'
}

# package_system_read_only: sets read_only to the command prefix that runs a
# command where the machine's package system (dpkg's and apt's state and
# apt's downloads) is read-only, so that whatever tried to change it would
# fail at once: as root, a mount namespace of its own. Without root there is
# none, nor any need: the user may not write there, and what runs under the
# prefix has no terminal for a sudo to ask on.
package_system_read_only() {
    read_only=()
    [ "$(id -u)" -eq 0 ] && have_debian_packages && unshare --mount true 2>/dev/null || return 0
    # shellcheck disable=SC2016 # the inner sh expands its own arguments
    read_only=(unshare --mount --propagation private sh -c '
        for dir in /var/lib/dpkg /var/lib/apt /var/cache/apt; do
            [ ! -d "$dir" ] || { mount --bind "$dir" "$dir" && mount -o remount,bind,ro "$dir"; } || exit 125
        done
        exec "$@"' read-only)
}
