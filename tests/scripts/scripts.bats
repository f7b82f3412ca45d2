#!/usr/bin/env bats
# The commands as users meet them, one check a test: options that are
# refused; displays and compositors that cannot be used; Ctrl-C and SIGTERM
# at every moment; a machine without Debian's package tools; an install
# through a sudo that asks for a password, in a real terminal; a checkout at
# a path with a space, that cannot be written, or whose build folder another
# run holds; the other architectures' gate when a step fails. The checks run
# in a copy of the checkout, so that what they build and write stays out of
# the checkout's own folders. Expects what test.sh installs.
#   bats tests/scripts/scripts.bats        (test.sh runs it)

# shellcheck disable=SC2154 # output, stderr and status come from bats' run
bats_require_minimum_version 1.5.0

setup_file() {
    project_root=$(cd "$BATS_TEST_DIRNAME/../.." && pwd)
    export project_root
    # The copy's path holds a space. What the runs below would build first
    # is built now: they are then interrupted once the programs run.
    copy="$BATS_FILE_TMPDIR/a b/checkout"
    export copy
    # shellcheck source=tests/scripts/scripts_helpers.bash
    source "$BATS_TEST_DIRNAME/scripts_helpers.bash"
    copy_checkout_of "$project_root" "$copy"
    cd "$copy" || return 1
    local preset
    for preset in run gcc; do
        { cmake --preset $preset && cmake --build --preset $preset -j "$(nproc)"; } >"$BATS_FILE_TMPDIR/$preset.log" 2>&1 ||
            { cat "$BATS_FILE_TMPDIR/$preset.log" >&2; return 1; }
    done
    # The runs checked here keep their scratch folders in the folders of
    # bats, and their Wayland tests' compositors, run as nobody, must reach
    # them.
    chmod 711 "$BATS_FILE_TMPDIR" "$BATS_RUN_TMPDIR"
}

setup() {
    # shellcheck source=tests/scripts/scripts_helpers.bash
    source "$BATS_TEST_DIRNAME/scripts_helpers.bash"
    cd "$copy" || return 1
    chmod 711 "$BATS_TEST_TMPDIR"
}

teardown() {
    stop_compositor
    if [ -n "${frozen_xvfb:-}" ]; then
        kill -CONT "$frozen_xvfb" 2>/dev/null || true
        kill -TERM "$frozen_xvfb" 2>/dev/null || true
    fi
    # A run a check started in the background, which it stops itself, as
    # a user would, when the check ends before it.
    if [ -n "${background_run:-}" ]; then
        kill -TERM "$background_run" 2>/dev/null || true
        wait "$background_run" 2>/dev/null || true
    fi
    if [ -n "${stand_in_pid:-}" ]; then
        kill -KILL "$stand_in_pid" 2>/dev/null || true
        wait "$stand_in_pid" 2>/dev/null || true
    fi
}

needs_debian_packages() {
    if ! command -v dpkg >/dev/null || ! command -v apt-get >/dev/null; then
        skip "it plays Debian's package tools, and this machine has no dpkg and apt"
    fi
}

needs_root() {
    [ "$(id -u)" -eq 0 ] || skip "$1"
}

@test "an option or an argument the scripts do not know is refused, named, before anything is built" {
    # Each case: the status, what standard error must hold, the command.
    while IFS='|' read -r want pattern command; do
        run -"$want" --separate-stderr bash -c "$command"
        assert_regex "$stderr" "$pattern"
    done <<'EOF'
2|^usage: ./run.sh|./run.sh --bogus
2|"-x" is neither a program of the project nor an option|./run.sh snakes -x
2|unknown option "--bogus"|./test.sh --bogus
2|unknown release "potato"|./test.sh --releases trixie potato
2|^usage: ./test.sh|./test.sh --releases sid
2|"extra" is not an argument of --package|./test.sh --package extra
2|^usage: tests/gates/package.sh|tests/gates/package.sh --bogus
2|^usage: tests/gates/release.sh|tests/gates/release.sh
2|unknown argument "potato"|tests/gates/release.sh potato
2|^usage: run.sh|sh run.sh foo
2|^usage: test.sh|sh test.sh --bogus
2|^usage: ./test.sh|./test.sh --quick --arches
2|"extra" is not an argument of --quick|./test.sh --quick extra
2|^usage: tests/gates/arches.sh|tests/gates/arches.sh --bogus
2|^usage: bench/compare.sh|bench/compare.sh --bogus
2|^usage: bench/compare.sh|bench/compare.sh 0
2|^usage: bench/compare.sh|bench/compare.sh 007
2|^usage: bench/compare.sh|bench/compare.sh foo
2|^usage: bench/compare.sh|bench/compare.sh 1.5
2|^usage: bench/compare.sh|bench/compare.sh ""
EOF
}

@test "what the checks run needs nothing that ./test.sh does not install first, and --quick's packages build its preset" {
    # shellcheck disable=SC2016 # the inner bash expands its own arguments
    run -0 bash -c 'source scripts/lib/release.sh && source scripts/lib/packages.sh && read_release
        # What ./test.sh installs; each command that the checks run, with
        # what it installs itself (without a terminal, a user cannot).
        mapfile -t installed < <(packages_for build quick test)
        while read -r command needs; do
            for package in $(packages_for $needs); do
                case " ${installed[*]} " in *" $package "*) ;; *) echo "$command needs $package" ;; esac
            done
        done <<EOF
run.sh-on-x11 build run-x11
run.sh-on-wayland build run-wayland
run.sh-headless build run-xvfb
bench/compare.sh build bench
EOF
        # The libraries that the gcc preset requires (BUILD_TESTING and
        # BUILD_BENCHMARKS on), each brought by one of --quick'"'"'s packages.
        for library in GTest X11 benchmark; do
            for package in $(packages_for build quick); do
                provided_by "$package"
            done | grep -q "^library $library " || echo "--quick does not install $library"
        done'
    assert_output ""
}

@test "an X display with no server behind it is named, with the advice that holds" {
    local none
    none=$(no_display)
    run -1 --separate-stderr env -u WAYLAND_DISPLAY DISPLAY="$none" ./run.sh snakes
    assert_equal "$stderr" "Cannot use the display $none: no X server answers there. Unset DISPLAY to run in a private Xvfb."
    # A Wayland display that answers is offered instead.
    start_compositor wayland-1 sway
    run -1 --separate-stderr env DISPLAY="$none" WAYLAND_DISPLAY=wayland-1 XDG_RUNTIME_DIR="$wl_runtime" ./run.sh snakes
    assert_equal "$stderr" "Cannot use the display $none: no X server answers there. Unset DISPLAY to run on the Wayland display wayland-1, or unset both to run in a private Xvfb."
}

@test "with neither an X server nor a Wayland compositor behind the variables, the advice points at neither, and nothing is installed" {
    local none
    none=$(no_display)
    make_fakes
    run -1 --separate-stderr env PATH="$fakes:$PATH" DISPLAY="$none" WAYLAND_DISPLAY=wayland-9 \
        XDG_RUNTIME_DIR="$BATS_TEST_TMPDIR" ./run.sh snakes
    assert_equal "$stderr" "Cannot use the display $none: no X server answers there. Unset DISPLAY, and WAYLAND_DISPLAY (no compositor has a socket there either), to run in a private Xvfb."
    assert_file_not_exists "$fakes/log"
}

@test "a Wayland display with no compositor is named" {
    run -1 --separate-stderr env -u DISPLAY WAYLAND_DISPLAY=nowhere-0 XDG_RUNTIME_DIR="$BATS_TEST_TMPDIR" ./run.sh snakes
    assert_equal "$stderr" "Cannot use the Wayland display nowhere-0: there is no socket at $BATS_TEST_TMPDIR/nowhere-0."
}

@test "a compositor with no input seat is refused, and once killed its stale socket is named" {
    # weston's headless backend offers no input seat, which this SDL needs.
    start_compositor wayland-5 weston --backend=headless-backend.so --socket=wayland-5 --no-config
    run -1 --separate-stderr env -u DISPLAY WAYLAND_DISPLAY=wayland-5 XDG_RUNTIME_DIR="$wl_runtime" ./run.sh snakes
    assert_regex "$stderr" "^Cannot use the Wayland display wayland-5: the compositor has no input seat"
    # Killed outright, it leaves its socket behind with nobody answering there.
    kill -KILL "$compositor_pid"
    wait "$compositor_pid" || true
    compositor_pid=
    run -1 --separate-stderr env -u DISPLAY WAYLAND_DISPLAY=wayland-5 XDG_RUNTIME_DIR="$wl_runtime" ./run.sh snakes
    assert_regex "$stderr" "Cannot use the Wayland display wayland-5: no compositor answers at .*/wayland-5\\.$"
}

@test "landscape runs on sway" {
    start_compositor wayland-1 sway
    run -0 env -u DISPLAY WAYLAND_DISPLAY=wayland-1 XDG_RUNTIME_DIR="$wl_runtime" ./run.sh landscape
}

@test "an Xvfb that cannot start is reported in its own words" {
    mkdir -p "$BATS_TEST_TMPDIR/bin"
    printf '#!/bin/sh\necho "Fatal server error: (a broken Xvfb)" >&2\nexit 1\n' >"$BATS_TEST_TMPDIR/bin/Xvfb"
    chmod +x "$BATS_TEST_TMPDIR/bin/Xvfb"
    run -1 --separate-stderr env -u DISPLAY -u WAYLAND_DISPLAY PATH="$BATS_TEST_TMPDIR/bin:$PATH" ./run.sh snakes
    assert_regex "$stderr" "Could not start a private Xvfb server.*"$'\n'"    Fatal server error: \\(a broken Xvfb\\)"
}

@test "a process group stopped the moment it is started, before it has made its group, is stopped all the same" {
    new_mark
    # shellcheck disable=SC2016 # the inner bash expands its own variables
    bash -c 'source scripts/lib/processes.sh
        for _ in $(seq 20); do
            start_group env SCRIPTS_TEST_MARK="$1" sleep 30
            stop_group "$started_pid"
            forget_group "$started_pid"
        done' stopping "$mark" 3>&-
    run wait_until_unmarked
    assert_output ""
}

@test "a process group started just as a signal comes, before the script has noted it, is stopped all the same" {
    new_mark
    # The moment between the shell's fork and start_group's note of it.
    # shellcheck disable=SC2016 # the inner bash expands its own variables
    bash -c 'source scripts/lib/processes.sh
        starting_group=yes
        setsid env SCRIPTS_TEST_MARK="$1" sleep 30 &
        clean_up' stopping "$mark" 3>&-
    run wait_until_unmarked
    assert_output ""
}

@test "Ctrl-C stops a headless ./run.sh at once, leaving nothing behind" {
    interrupt INT 130 "$copy/build/snakes/snakes" env -u DISPLAY -u WAYLAND_DISPLAY ./run.sh
}

@test "SIGTERM stops ./run.sh landscape at once, leaving nothing behind" {
    interrupt TERM 143 "$copy/build/landscape/landscape" env -u DISPLAY -u WAYLAND_DISPLAY ./run.sh landscape
}

@test "Ctrl-C stops ./test.sh --quick at once, leaving nothing behind" {
    interrupt INT 130 "$copy/build-gcc/snakes/snakes" ./test.sh --quick
}

@test "Ctrl-C stops the display check of an X server that never answers" {
    # The scripts' own private Xvfb, marked, and frozen once it answers.
    # shellcheck source=scripts/lib/processes.sh
    source scripts/lib/processes.sh
    # shellcheck source=scripts/lib/displays.sh
    source scripts/lib/displays.sh
    new_mark
    SCRIPTS_TEST_MARK=$mark TMPDIR=$BATS_TEST_TMPDIR start_xvfb 64x48
    # Ended by teardown, however the check ends.
    frozen_xvfb=$(marked_processes "$(realpath "$(command -v Xvfb)")")
    kill -STOP "$frozen_xvfb"
    interrupt INT 130 "$(realpath "$(command -v xdpyinfo)")" env DISPLAY="$DISPLAY" ./run.sh snakes
}

@test "without dpkg, apt and cmake, run.sh names what is missing as any distribution's user knows it" {
    machine_without "$BATS_TEST_TMPDIR/bin" 'dpkg*' 'apt*' cmake
    run -1 --separate-stderr env PATH="$BATS_TEST_TMPDIR/bin" DISPLAY="localhost$(no_display)" ./run.sh snakes
    output=$stderr
    mapfile -t lines <<<"$stderr"
    assert_line "Missing: cmake (a program)."
    assert_output --partial "On Debian, with dpkg and apt, this script would have installed them itself"
    refute_output --partial "command not found"
}

@test "a checkout that cannot be written is named in one line" {
    # A copy of the checkout that its user cannot write to: as root, nobody's
    # view of it, in a folder nobody may enter (which root's home would not
    # be); otherwise a copy without write permission.
    local readonly_copy=$BATS_TEST_TMPDIR/readonly/checkout
    copy_checkout_of "$copy" "$readonly_copy"
    local user=() name
    name=$(id -un)
    if [ "$(id -u)" -eq 0 ]; then
        chmod -R a+rX "$BATS_TEST_TMPDIR/readonly"
        mkdir -p "$BATS_TEST_TMPDIR/nobody-tmp"
        chown nobody:nogroup "$BATS_TEST_TMPDIR/nobody-tmp"
        user=(setpriv --reuid=nobody --regid=nogroup --clear-groups -- env HOME="$BATS_TEST_TMPDIR"
            TMPDIR="$BATS_TEST_TMPDIR/nobody-tmp")
        name=nobody
    else
        chmod -R a-w "$readonly_copy"
    fi
    run -1 --separate-stderr env -u DISPLAY -u WAYLAND_DISPLAY "${user[@]}" "$readonly_copy/run.sh" snakes
    chmod -R u+w "$BATS_TEST_TMPDIR/readonly"
    assert_equal "$stderr" "run.sh: the checkout cannot be written: $name may not make or write $readonly_copy/build."
}

@test "a scratch folder that cannot be made stops the run at once, naming where" {
    make_fakes
    run -1 --separate-stderr env PATH="$fakes:$PATH" TMPDIR="$BATS_TEST_TMPDIR/no-such-folder" \
        DISPLAY="localhost$(no_display)" ./run.sh snakes </dev/null
    assert_equal "$stderr" "run.sh: cannot make a scratch file or folder in $BATS_TEST_TMPDIR/no-such-folder."
}

@test "CMake's own errors are in the log that a failed configure step points at" {
    local broken=$BATS_TEST_TMPDIR/broken
    copy_checkout_of "$copy" "$broken"
    echo 'message(FATAL_ERROR "a configure step that fails")' >>"$broken/CMakeLists.txt"
    run -1 env -u DISPLAY -u WAYLAND_DISPLAY "$broken/run.sh" snakes
    assert_file_contains "$broken/build/configure.log" "a configure step that fails"
}

@test "warnings as errors, asked for by CI=true, are not left in build/ for a later run" {
    local folder=$BATS_TEST_TMPDIR/warnings
    copy_checkout_of "$copy" "$folder"
    cd "$folder"
    CI=true cmake --preset run >/dev/null
    assert_file_contains build/CMakeCache.txt '^CMAKE_COMPILE_WARNING_AS_ERROR:BOOL=true$'
    env -u CI cmake --preset run >/dev/null
    assert_file_contains build/CMakeCache.txt '^CMAKE_COMPILE_WARNING_AS_ERROR:BOOL=$'

}

@test "without dpkg and apt, the gates made of Debian's packages are skips that say why" {
    machine_without "$BATS_TEST_TMPDIR/bin" 'dpkg*' 'apt*'
    run -77 env PATH="$BATS_TEST_TMPDIR/bin" tests/gates/package.sh
    assert_output --regexp "^not proven here: the Debian package \(.*this machine has no dpkg and apt\)$"
    run -77 env PATH="$BATS_TEST_TMPDIR/bin" tests/gates/release.sh trixie
    assert_output --regexp "^not proven here: the gates on trixie \(.*this machine has no dpkg and apt\)$"
    run -77 env PATH="$BATS_TEST_TMPDIR/bin" tests/gates/arches.sh i386
    assert_output --regexp "^not proven here: the golden animations on other architectures \(.*this machine has no dpkg and apt\)$"
}

@test "a lint check whose tool is missing is still there, skipped, naming what it needs" {
    local build=$BATS_TEST_TMPDIR/no-tools
    # No program is found where programs live; the build tools are named.
    cmake -S "$copy" -B "$build" -DCMAKE_C_COMPILER=/usr/bin/gcc -DCMAKE_CXX_COMPILER=/usr/bin/g++ -DCMAKE_MAKE_PROGRAM=/usr/bin/make \
        -DCMAKE_IGNORE_PATH="/usr/local/bin;/usr/bin;/bin;/usr/sbin;/sbin" >"$BATS_TEST_TMPDIR/configure.log" 2>&1 ||
        { cat "$BATS_TEST_TMPDIR/configure.log"; return 1; }
    run -0 ctest --test-dir "$build" -L lint --output-on-failure -V
    local check
    for check in format:clang-format shellcheck:shellcheck desktop_entries:desktop-file-validate \
        metainfo:appstreamcli manual_pages:man; do
        assert_line --partial "lint.${check%%:*} is not proven here: it needs ${check#*:}"
        assert_line --regexp "lint\.${check%%:*} \.*\*\*\*Skipped"
    done
}

@test "a copy of the checkout leaves out a tracked file deleted in the work tree" {
    local work=$BATS_TEST_TMPDIR/work
    copy_checkout_of "$copy" "$work"
    rm "$work/docs/landscape.png"
    copy_checkout_of "$work" "$BATS_TEST_TMPDIR/copied"
    assert_file_not_exists "$BATS_TEST_TMPDIR/copied/docs/landscape.png"
    assert_file_exists "$BATS_TEST_TMPDIR/copied/docs/snakes.gif"
}

@test "bench/compare.sh names what failed" {
    run -1 --separate-stderr env LAYER_FAIL=SDL_Init bench/compare.sh 1
    assert_regex "$stderr" "snakes failed while its calls were recorded; it said: .*SDL_Init made to fail by the test layer"
}

@test "a copy at a path with a space, through a symbolic link, on a machine without dpkg and apt, waits while another run builds there and passes its quick suite" {
    machine_without "$BATS_TEST_TMPDIR/bin" 'dpkg*' 'apt*'
    mkdir -p "$BATS_TEST_TMPDIR/links" "$copy/build-gcc"
    ln -s "$copy/test.sh" "$BATS_TEST_TMPDIR/links/test.sh"
    local out=$BATS_TEST_TMPDIR/copy.out
    exec {held}>"$copy/build-gcc/.lock"
    flock "$held"
    # The copy's run must not inherit the lock.
    env PATH="$BATS_TEST_TMPDIR/bin" "$BATS_TEST_TMPDIR/links/test.sh" --quick >"$out" 2>&1 {held}>&- 3>&- &
    local pid=$!
    background_run=$pid
    # The gate says so in its log, which is kept whole in build-logs/.
    wait_for 60 grep -qsrF "Another run is building in $copy/build-gcc" "$copy/build-logs" ||
        fail "a run whose build folder is locked did not say so: $(cat "$out" "$copy/build-logs"/*)"
    exec {held}>&-
    status=0
    wait "$pid" || status=$?
    background_run=
    [ "$status" -eq 0 ] || fail "status $status: $(cat "$out")"
    assert_file_contains "$copy/build-logs/suite.gcc.log" "Another run is building in $copy/build-gcc"
    # It ends with CTest's summary.
    output=$(cat "$out")
    mapfile -t lines <"$out"
    assert_line "100% tests passed, 0 tests failed out of 1"
    assert_regex "$(tail -n 1 "$out")" "^Total Test time \(real\) = "
}

@test "a toolchain whose programs cannot run fails, naming why, and the other architectures still play" {
    needs_debian_packages
    # A toolchain of the user's own, with its preset beside the project's.
    local work=$BATS_TEST_TMPDIR/work
    copy_checkout_of "$copy" "$work"
    cd "$work"
    cat >"$BATS_TEST_TMPDIR/no-emulator.cmake" <<EOF
include("$work/cmake/toolchains/i386.cmake")
set(CMAKE_CROSSCOMPILING_EMULATOR false)
EOF
    cat >CMakeUserPresets.json <<EOF
{"version": 6, "configurePresets": [
    {"name": "no-emulator", "inherits": ["other-architecture"], "toolchainFile": "$BATS_TEST_TMPDIR/no-emulator.cmake"}
]}
EOF
    run -1 --separate-stderr tests/gates/arches.sh no-emulator i386
    assert_regex "$stderr" "no-emulator: the golden animations failed"
    assert_regex "$stderr" $'\n    snakes at 1920x1080 ended with status 1'
    assert_output --partial "i386: the golden animations at 1920x1080 64x48, call for call"
}

@test "the folder of an architecture's build is held until its golden animations have played" {
    needs_debian_packages
    local work=$BATS_TEST_TMPDIR/work
    copy_checkout_of "$copy" "$work"
    cd "$work"
    # A ctest that notes whether the folder's lock is free as it starts.
    mkdir -p "$BATS_TEST_TMPDIR/bin"
    cat >"$BATS_TEST_TMPDIR/bin/ctest" <<EOF
#!/bin/sh
if flock -n "$work/build-arch-i386/.lock" true; then echo free; else echo held; fi >>"$BATS_TEST_TMPDIR/lock"
exec $(command -v ctest) "\$@"
EOF
    chmod +x "$BATS_TEST_TMPDIR/bin/ctest"
    run -0 env PATH="$BATS_TEST_TMPDIR/bin:$PATH" tests/gates/arches.sh i386
    assert_equal "$(sort -u "$BATS_TEST_TMPDIR/lock")" "held"
}

@test "a sysroot fill whose last step fails is a failure, and leaves no sysroot that looks filled" {
    needs_debian_packages
    mkdir -p "$BATS_TEST_TMPDIR/bin"
    printf '#!/bin/sh\necho "mv: a broken mv" >&2\nexit 1\n' >"$BATS_TEST_TMPDIR/bin/mv"
    chmod +x "$BATS_TEST_TMPDIR/bin/mv"
    run -1 --separate-stderr env PATH="$BATS_TEST_TMPDIR/bin:$PATH" XDG_CACHE_HOME="$BATS_TEST_TMPDIR/cache" \
        tests/gates/arches.sh i386
    assert_regex "$stderr" "i386: could not put the sysroot in place"
    assert_file_not_exists "$BATS_TEST_TMPDIR/cache/sdl-drawings/sysroots/i386/.filled"
}

@test "a sysroot fill interrupted while it unpacks leaves nothing that a later run could take for a filled sysroot" {
    needs_debian_packages
    interrupt INT 130 "$(realpath "$(command -v dpkg-deb)")" \
        env XDG_CACHE_HOME="$BATS_TEST_TMPDIR/cache" tests/gates/arches.sh i386
    run find "$BATS_TEST_TMPDIR/cache/sdl-drawings/sysroots" -mindepth 1 -maxdepth 1 ! -name '*.lock'
    assert_output ""
}

@test "packages are installed through a sudo that needs the terminal, with apt in a terminal of its own" {
    needs_debian_packages
    make_fakes
    local none
    none=localhost$(no_display)
    in_terminal "$BATS_TEST_TMPDIR/install.out" "exec env PATH='$fakes:$PATH' DISPLAY=$none ./run.sh snakes"
    wait "$terminal_pid" || true
    # A run whose install went through goes on.
    assert_file_contains "$BATS_TEST_TMPDIR/install.out" "Cannot use the display $none"
    # On a terminal apt asks before it installs, as it always does.
    assert_equal "$(cat "$fakes/log")" "update frontend=noninteractive terminal=yes asked=yes
install frontend=noninteractive terminal=yes asked=yes"
}

@test "Ctrl-C during the install reaches apt, which finishes its step; the run then stops, says how to mend dpkg, and the next run stops before apt" {
    needs_debian_packages
    make_fakes
    touch "$fakes/slow"
    local run_it
    run_it="exec env PATH='$fakes:$PATH' DISPLAY=localhost$(no_display) ./run.sh snakes"
    in_terminal "$BATS_TEST_TMPDIR/install.out" "$run_it"
    local pid=$terminal_pid
    wait_for 10 test -e "$fakes/installing"
    printf '\003' >&"$keys"
    status=0
    wait "$pid" || status=$?
    [ "$status" -eq 130 ] || fail "status $status: $(cat "$BATS_TEST_TMPDIR/install.out")"
    # apt got the Ctrl-C, and was never killed.
    assert_file_contains "$fakes/log" '^INT$'
    refute grep -q 'TERM' "$fakes/log"
    assert_file_contains "$BATS_TEST_TMPDIR/install.out" 'interrupted; stopping what it started'
    assert_file_contains "$BATS_TEST_TMPDIR/install.out" 'dpkg --configure -a'

    rm -f "$fakes/log" "$fakes/slow"
    in_terminal "$BATS_TEST_TMPDIR/again.out" "$run_it"
    status=0
    wait "$terminal_pid" || status=$?
    [ "$status" -eq 1 ] || fail "status $status: $(cat "$BATS_TEST_TMPDIR/again.out")"
    assert_file_contains "$BATS_TEST_TMPDIR/again.out" 'dpkg was left interrupted.*(cmake).*sudo dpkg --configure -a'
    assert_file_not_exists "$fakes/log"
}

@test "Ctrl-C at sudo's password prompt stops the run at once, and apt never starts" {
    needs_debian_packages
    make_fakes
    touch "$fakes/ask"
    in_terminal "$BATS_TEST_TMPDIR/install.out" "exec env PATH='$fakes:$PATH' DISPLAY=localhost$(no_display) ./run.sh snakes"
    local pid=$terminal_pid
    wait_for 10 grep -q 'password:' "$BATS_TEST_TMPDIR/install.out"
    printf '\003' >&"$keys"
    status=0
    wait "$pid" || status=$?
    [ "$status" -eq 130 ] || fail "status $status: $(cat "$BATS_TEST_TMPDIR/install.out")"
    assert_file_contains "$BATS_TEST_TMPDIR/install.out" 'interrupted; stopping what it started'
    assert_file_not_exists "$fakes/log"
}

@test "another install under way is waited for before apt starts" {
    needs_debian_packages
    needs_root "it stands a package system's lock of its own over the machine's, in a mount namespace, which takes root"
    make_fakes
    # The lock is a stand-in, taken in a mount namespace of the check's own:
    # the machine's own apt is never held up.
    in_stand_in_package_system
    local ns=$stand_in_pid
    nsenter -t "$ns" -m -r --wd="$PWD" flock /var/lib/dpkg/lock-frontend sleep 3 3>&- &
    local locker=$!
    sleep 0.5
    in_terminal "$BATS_TEST_TMPDIR/install.out" \
        "exec nsenter -t $ns -m -r --wd='$PWD' env PATH='$fakes:$PATH' DISPLAY=localhost$(no_display) ./run.sh snakes"
    wait "$terminal_pid" || true
    wait "$locker" || true
    assert_file_contains "$BATS_TEST_TMPDIR/install.out" 'Another install is running'
    assert_file_contains "$fakes/log" '^install '
    refute grep -q 'dpkg was left interrupted' "$BATS_TEST_TMPDIR/install.out"
}

@test "an install whose apt finds another install's lock waits for it and starts apt again, without apt's alarming words" {
    needs_debian_packages
    make_fakes
    touch "$fakes/locked"
    in_terminal "$BATS_TEST_TMPDIR/install.out" "exec env PATH='$fakes:$PATH' DISPLAY=localhost$(no_display) ./run.sh snakes"
    wait "$terminal_pid" || true
    assert_file_contains "$BATS_TEST_TMPDIR/install.out" "Another install took the package system's lock first; waiting for it"
    assert_file_contains "$fakes/log" '^install '
    refute grep -q 'Be aware\|Could not get lock' "$BATS_TEST_TMPDIR/install.out"
}

@test "what changed in the package system is named, what was removed as well as what was added" {
    needs_debian_packages
    # A dpkg-query that lists one package at first, and then another.
    mkdir -p "$BATS_TEST_TMPDIR/bin"
    cat >"$BATS_TEST_TMPDIR/bin/dpkg-query" <<EOF
#!/bin/sh
if [ -e "$BATS_TEST_TMPDIR/later" ]; then echo "libnew 2 ii"; else echo "libold 1 ii"; fi
EOF
    chmod +x "$BATS_TEST_TMPDIR/bin/dpkg-query"
    # shellcheck disable=SC2016 # the inner bash expands its own arguments
    run -0 env PATH="$BATS_TEST_TMPDIR/bin:$PATH" bash -c 'source scripts/lib/packages.sh
        before=$(installed_state)
        touch "$1/later"
        state_changes "$before" installed_state' check "$BATS_TEST_TMPDIR"
    assert_output "removed libold 1 ii
added libnew 2 ii"
}

@test "where the gates run, the machine's package system is read-only: an install fails at once, and changes nothing" {
    needs_debian_packages
    needs_root "as another user the package system is the user's to read only, and there is nothing to make so"
    local before
    before=$(dpkg --print-foreign-architectures)
    # shellcheck disable=SC2016 # the inner bash expands its own arguments
    run -1 bash -c 'source scripts/lib/packages.sh && package_system_read_only &&
        "${read_only[@]}" sh -c "touch /var/lib/dpkg/gates-probe || exit 1"'
    assert_output --partial "Read-only file system"
    assert_file_not_exists /var/lib/dpkg/gates-probe
    # shellcheck disable=SC2016 # the inner bash expands its own arguments
    run ! bash -c 'source scripts/lib/packages.sh && package_system_read_only &&
        "${read_only[@]}" dpkg --add-architecture s390x'
    # Should the mount ever fail to hold, the machine is put back as it was.
    [ "$(dpkg --print-foreign-architectures)" = "$before" ] || {
        dpkg --remove-architecture s390x
        fail "dpkg could add an architecture where the gates run"
    }
    # shellcheck disable=SC2016 # the inner bash expands its own arguments
    run -100 bash -c 'source scripts/lib/packages.sh && package_system_read_only &&
        "${read_only[@]}" env LC_ALL=C apt-get install -y -q sl'
    assert_output --partial "Read-only file system"
}

@test "a display whose X server answers only through its abstract socket is not taken for a display with none" {
    needs_root "it runs an X server with a /tmp of its own, in a mount namespace, which takes root"
    local number
    number=$(no_display)
    number=${number#:}
    # The server's /tmp is not this one's: its socket file is out of sight,
    # its abstract socket is not.
    # shellcheck disable=SC2016 # the inner sh expands its own arguments
    unshare --mount --propagation private sh -c 'mount -t tmpfs private /tmp && exec Xvfb ":$1" -nolisten tcp' \
        xvfb "$number" >/dev/null 2>&1 3>&- &
    local xvfb=$!
    wait_for 10 grep -q "@/tmp/.X11-unix/X$number\$" /proc/net/unix
    local other
    other=$(no_display)
    kill -TERM "$xvfb"
    wait "$xvfb" || true
    [ "$other" != ":$number" ] || fail "no_display took :$number, where a server answers"
}

@test "a machine whose Debian release is not one the project is proven on makes the gates bound to its release skips that name it" {
    needs_root "it stands other release files over the machine's own, in a mount namespace, which takes root"
    printf '11.11\n' >"$BATS_TEST_TMPDIR/debian_version"
    printf 'ID=debian\nVERSION_ID="11"\nVERSION_CODENAME=bullseye\n' >"$BATS_TEST_TMPDIR/os-release"
    # shellcheck disable=SC2016 # the inner sh expands its own arguments
    run -77 unshare --mount --propagation private sh -c 'mount --bind "$1/debian_version" /etc/debian_version &&
        mount --bind "$1/os-release" /etc/os-release && tests/gates/package.sh' check "$BATS_TEST_TMPDIR"
    assert_output "not proven here: the Debian package (it is built and tested in roots of the machine's Debian release, and this machine is Debian 11, a release the project is not proven on)"
    # shellcheck disable=SC2016 # the inner sh expands its own arguments
    run -77 unshare --mount --propagation private sh -c 'mount --bind "$1/debian_version" /etc/debian_version &&
        mount --bind "$1/os-release" /etc/os-release && tests/gates/arches.sh i386' check "$BATS_TEST_TMPDIR"
    assert_output "not proven here: the golden animations on other architectures (their sysroots are made from the machine's Debian release, and this machine is Debian 11, a release the project is not proven on)"
}

@test "the caches are removed whole, the roots' files that belong to the user's subordinate ids too" {
    local cache=$BATS_TEST_TMPDIR/cache
    mkdir -p "$cache/sdl-drawings/roots"
    # A root's folder and files, as a root made in a user namespace has
    # them: root's own for root, the subordinate ids' for a user.
    if [ "$(id -u)" -eq 0 ]; then
        mkdir -p "$cache/sdl-drawings/roots/trixie/usr/bin"
        echo x >"$cache/sdl-drawings/roots/trixie/usr/bin/tool"
        chown -R 100042:100042 "$cache/sdl-drawings/roots/trixie/usr"
        chmod 0555 "$cache/sdl-drawings/roots/trixie/usr"
    else
        grep -q "^$(id -un):" /etc/subuid 2>/dev/null ||
            skip "it needs root, or a user with subordinate ids, whose roots' files are not the user's"
        # shellcheck disable=SC2016 # the inner sh expands its own arguments
        unshare --map-user=65536 --map-users=auto --map-group=65536 --map-groups=auto --setuid 0 --setgid 0 \
            sh -c 'mkdir "$1/trixie" && chown 0:0 "$1/trixie"' make "$cache/sdl-drawings/roots"
        # shellcheck disable=SC2016 # the inner sh expands its own arguments
        unshare --map-auto --setuid 0 --setgid 0 sh -c 'mkdir -p "$1/usr/bin" && echo x >"$1/usr/bin/tool" &&
            chown 42:42 "$1/usr/bin/tool" && chmod 0555 "$1/usr"' fill "$cache/sdl-drawings/roots/trixie"
    fi
    run -0 env XDG_CACHE_HOME="$cache" scripts/remove_caches.sh
    assert_file_not_exists "$cache/sdl-drawings"
}

@test "a derivative's release is read as the Debian release it derives from" {
    needs_root "it stands other release files over the machine's own, in a mount namespace, which takes root"
    printf 'trixie/sid\n' >"$BATS_TEST_TMPDIR/debian_version"
    printf 'ID=ubuntu\nVERSION_ID="24.04"\nVERSION_CODENAME=noble\n' >"$BATS_TEST_TMPDIR/os-release"
    # shellcheck disable=SC2016 # the inner sh expands its own arguments
    run -0 unshare --mount --propagation private sh -c 'mount --bind "$1/debian_version" /etc/debian_version &&
        mount --bind "$1/os-release" /etc/os-release &&
        bash -c "source scripts/lib/release.sh && read_release && echo \$debian_codename \$debian_version"' check "$BATS_TEST_TMPDIR"
    assert_output "noble 13"
}
