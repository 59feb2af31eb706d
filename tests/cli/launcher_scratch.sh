# The part of the launcher scripts' harness that needs no display, sourced by scripts that take
# <quillfer-analyze> <launcher> <fixtures folder>: it sets `launcher`, `fixtures` and `source_dir` (the
# repository) from them, and gives a scratch folder `work` removed at exit, fail, which shows the
# launcher's standard error, and own_running, which finds the script's own processes among the
# machine's. launcher_harness.sh adds the X server and the window.
# However a script ends (passed, fail, errexit, its own time limit, TERM or INT), its exit trap ends the
# launcher and every process started from the scratch folder, then the X server, then removes the folder;
# on a failure it shows the launcher's standard error.
launcher=$(realpath "$2")
fixtures=$(realpath "$3")
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
script_name=$(basename "$0" .sh)
work=$(mktemp -d)
pid=
xvfb_pid=
stderr_shown=

exec {pause_fd}<> <(:)  # a pipe nobody writes: `read -t` on it pauses without starting a process
pause() {  # <seconds>
    read -r -t "$1" -u "$pause_fd" || true
}

# Ids of the processes whose command line holds the text (a path in the scratch folder makes them the
# script's own: other scripts and other test runs on the machine have folders of their own), read from
# /proc without starting a process.
own_running() {  # <text>: prints their ids; fails when there is none
    local f p found=1
    local -a args
    for f in /proc/[0-9]*/cmdline; do
        p=${f#/proc/}
        p=${p%/cmdline}
        [ "$p" = "$$" ] || [ "$p" = "$BASHPID" ] && continue
        mapfile -d '' args 2>/dev/null <"$f" || continue
        if [[ "${args[*]}" == *"$1"* ]]; then
            echo "$p"
            found=0
        fi
    done
    return $found
}

show_stderr() {
    [ -z "$stderr_shown" ] && [ -f "$work/stderr" ] && sed 's/^/  launcher: /' "$work/stderr" >&2
    stderr_shown=1
}
cleanup() {
    local code=$?
    set +e
    trap - USR1 TERM INT
    [ -n "${watchdog_pid:-}" ] && kill "$watchdog_pid" 2>/dev/null
    # errexit ends a script without fail: its launcher's standard error still tells what happened
    [ "$code" != 0 ] && show_stderr
    if [ -n "$pid" ]; then
        kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    fi
    local p
    for p in $(own_running "$work/"); do kill -KILL "$p" 2>/dev/null; done
    declare -F unwatch_window >/dev/null && unwatch_window
    if [ -n "$xvfb_pid" ]; then  # a server that does not end on TERM within 2 s is killed
        kill -TERM "$xvfb_pid" 2>/dev/null
        for _ in $(seq 1 20); do kill -0 "$xvfb_pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    rm -rf "$work"
    return "$code"
}
trap cleanup EXIT
trap 'exit 143' TERM INT  # a stopped script still ends its launcher and X server
fail() {
    echo "FAIL: $*" >&2
    show_stderr
    if [ -n "${LAUNCHER_SHOTS:-}" ] && [ -d "${repo:-}" ]; then
        mkdir -p "$LAUNCHER_SHOTS/$script_name"
        cp -r "$repo" "$LAUNCHER_SHOTS/$script_name/"
    fi
    exit 1
}

# A script ends itself, with its own message and its exit trap, before ctest would kill it (which
# skips the trap): ctest's limit for these scripts is 600 s. The timer is a subshell reading a pipe
# nobody writes, so ending it leaves nothing behind.
script_seconds=${QUILLFER_SCRIPT_SECONDS:-540}
trap 'fail "still running after $script_seconds s, the script'"'"'s own limit"' USR1
(
    read -r -t "$script_seconds" -u "$pause_fd" || kill -USR1 $$
) &
watchdog_pid=$!

# Mesa and D-Bus keep allocations until exit; the launcher's own code is leak-checked by its unit tests
export ASAN_OPTIONS=detect_leaks=0
