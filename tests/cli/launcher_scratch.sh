# The part of the launcher scripts' harness that needs no display, sourced by scripts that take
# <quillfer-analyze> <launcher> <fixtures folder>: it sets `launcher`, `fixtures` and `source_dir` (the
# repository) from them, and gives a scratch folder `work` removed at exit and fail, which shows the
# launcher's standard error. launcher_harness.sh adds the X server and the window.
launcher=$(realpath "$2")
fixtures=$(realpath "$3")
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
pid=
xvfb_pid=
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    if [ -n "$xvfb_pid" ]; then  # a server that does not end on TERM within 2 s is killed
        kill -TERM "$xvfb_pid" 2>/dev/null || true
        for _ in $(seq 1 20); do kill -0 "$xvfb_pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT  # a stopped script still ends its launcher and X server
fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/stderr" ] && sed 's/^/  launcher: /' "$work/stderr" >&2
    [ -n "${LAUNCHER_SHOTS:-}" ] && [ -d "${repo:-}" ] && cp -r "$repo" "$LAUNCHER_SHOTS/repo"
    exit 1
}
# Mesa and D-Bus keep allocations until exit; the launcher's own code is leak-checked by its unit tests
export ASAN_OPTIONS=detect_leaks=0
