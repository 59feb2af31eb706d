# Shared by the launcher's Xvfb scripts, which take <quillfer-analyze> <launcher> <fixtures folder> and
# start with:
#     set -euo pipefail
#     . "$(dirname "$0")/launcher_harness.sh"
# It sets `launcher`, `fixtures` and `source_dir` (the repository) from them, and gives: a scratch folder
# removed at exit, an X server of the script's own, fail with the launcher's standard error, a repository
# copy to run in, fake zenity and xdg-open first on PATH (their calls go to zenity.log and xdg-open.log in
# the scratch folder), a stand-in for installing, starting and stopping the launcher, screenshots and
# clicks. A failure with LAUNCHER_SHOTS set also keeps the script's $repo, when it has one.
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
# Starts Xvfb on a display number it finds free itself (-displayfd writes it once the server takes
# connections) and points DISPLAY there, so scripts run side by side each on their own display; the
# server ends with the script. -noreset: the server would otherwise reset each time its last client
# leaves, and a launcher started during that reset finds no display.
own_display() {
    Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>"$work/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 1 200); do
        [ -s "$work/display" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }
        sleep 0.05
    done
    [ -s "$work/display" ] || fail "Xvfb gave no display in 10 s"
    export DISPLAY=:$(cat "$work/display")
}
# Mesa and D-Bus keep allocations until exit; the launcher's own code is leak-checked by its unit tests
export ASAN_OPTIONS=detect_leaks=0
unset LANGUAGE LC_ALL LC_MESSAGES
# an install started by a test finds (or downloads) its toolchain in the scratch folder, never in the
# user's own folders
export LOCALAPPDATA=$work/localappdata USERPROFILE=$work/profile

# the program beside its fonts and emblem, in a copy of the repository's collection without VERSION
# (so no release check goes out)
make_repo() {  # <folder>
    mkdir -p "$1/bin" "$1/launcher"
    cp "$source_dir/collection.toml" "$1/"
    cp -r "$source_dir/launcher/art" "$1/launcher/"
    cp "$launcher" "$1/bin/"
    cp -r "$(dirname "$launcher")/fonts" "$(dirname "$launcher")/res" "$1/bin/"
}
# A stand-in for installing: the install tests' fake framework script under the repository's quillfer
# folder, whose rebuilt program becomes the fake game program, and a fake toolchain pack; the script's
# runs are recorded in framework.record in the scratch folder.
fake_install_tools() {  # <repository copy>
    mkdir -p "$1/corvel-ui" "$1/quillfer"
    cat >"$1/quillfer/quillfer_cli.py" <<PY
import os, shutil, subprocess, sys
code = subprocess.call([sys.executable, "$fixtures/install/fake_framework.py"] + sys.argv[1:])
args = sys.argv[1:]
if code == 0 and args[:1] == ["rebuild"]:
    program = os.path.join(args[args.index("--build-dir") + 1], args[args.index("--exe-basename") + 1])
    shutil.copy("$fixtures/play/fake_game.sh", program)
    os.chmod(program, 0o755)
sys.exit(code)
PY
    local pack=$work/pack
    mkdir -p "$pack/python" "$pack/bin"
    printf '#!/bin/sh\nexec /usr/bin/python3 "$@"\n' >"$pack/python/python"
    printf '#!/bin/sh\n' >"$pack/bin/cmake"
    chmod +x "$pack/python/python" "$pack/bin/cmake"
    printf '{\n  "name": "cmake-clang-v1",\n  "version": "1.0.14"\n}\n' >"$pack/ferrow-toolchain.json"
    export FERROW_TOOLCHAIN_DIR=$pack QUILLFER_FAKE_RECORD=$work/framework.record
}
mkdir -p "$work/fakebin"
cat >"$work/fakebin/zenity" <<'FAKE'
#!/bin/sh
echo "$*" >>"$FAKE_LOG/zenity.log"
sleep "${FAKE_ZENITY_DELAY:-0}"
[ -n "${FAKE_ZENITY_PICK:-}" ] || exit 1
printf '%s\n' "$FAKE_ZENITY_PICK"
FAKE
cat >"$work/fakebin/xdg-open" <<'FAKE'
#!/bin/sh
echo "$*" >>"$FAKE_LOG/xdg-open.log"
FAKE
chmod +x "$work/fakebin/"*
export PATH="$work/fakebin:$PATH" FAKE_LOG=$work

start() {  # <program> [env...]: starts it and waits for its window; sets pid and wid
    local program=$1
    shift
    env LANG=es_ES.UTF-8 "$@" "$program" 2>"$work/stderr" &
    pid=$!
    wid=
    for _ in $(seq 1 200); do
        wid=$(xdotool search --pid "$pid" --name "Vexmoor" 2>/dev/null | head -1) || true
        [ -n "$wid" ] && break
        kill -0 "$pid" 2>/dev/null || fail "$program ended before its window opened"
        sleep 0.1
    done
    [ -n "$wid" ] || fail "no window"
    settle
}
stop() {  # ends the launcher with SIGTERM; fails unless it exits with 0
    kill -TERM "$pid"
    local code=0
    wait "$pid" || code=$?
    pid=
    [ "$code" = 0 ] || fail "exit status $code after SIGTERM"
}
shot() {  # <name>
    import -window "$wid" "$work/$1.png"
    if [ -n "${LAUNCHER_SHOTS:-}" ]; then
        mkdir -p "$LAUNCHER_SHOTS"
        cp "$work/$1.png" "$LAUNCHER_SHOTS/"
    fi
}
# The launcher's CPU time so far, every thread's, user and system, in clock ticks (no process started,
# so that the wait below samples quickly on a busy machine).
cpu_ticks() {
    local stat fields
    read -r stat <"/proc/$pid/stat" || return 0
    read -ra fields <<<"${stat##*) }"
    echo $((fields[11] + fields[12]))
}
exec {pause_fd}<> <(:)  # a pipe nobody writes: `read -t` on it pauses without starting a process
pause() {  # <seconds>
    read -r -t "$1" -u "$pause_fd" || true
}
# Waits until the launcher has drawn what it was given to draw: until its CPU time grows by at most one
# clock tick over `tenths` tenths of a second. A drawn frame costs it some 20 ms of CPU (two ticks), so a
# drawing launcher never looks still that long, while an idle one is still charged a stray tick now and
# then (its wake-ups for the release check and a dialog's pick, its other threads), more often on a
# loaded machine. It only goes still when it waits for events, which it does once every count of frames
# has run out, every fade and notice is over and no install runs; a wait for a fixed time would assume a
# frame rate. Before a key meant for the end of the keys' pause after a game or a capture, wait for
# half a second (settle 5).
settle() {  # [tenths of a second, default 3]
    local need=${1:-3} i
    local -a ticks=("$(cpu_ticks)")
    for i in $(seq 1 600); do
        pause 0.1
        kill -0 "$pid" 2>/dev/null || fail "the launcher ended"
        ticks[i]=$(cpu_ticks)
        [ "$i" -ge "$need" ] && [ $((ticks[i] - ticks[i - need])) -le 1 ] && return 0
    done
    fail "the launcher did not go still within a minute"
}
point() {  # <x> <y> in window coordinates: the mouse there, as motion the program sees
    xdotool mousemove --window "$wid" "$1" "$2"
    xdotool mousemove_relative 1 1  # a bare move may not reach the program as motion
    settle
}
click_at() {  # <x> <y>: a left click there; the caller waits for what it needs (a game, an install)
    # a bare move may not reach the program as motion; the one call keeps move and click in order
    xdotool mousemove --window "$wid" "$1" "$2" mousemove_relative 1 1 click 1
}
click() {  # <x> <y>: a left click there, and the frames that act on it
    click_at "$1" "$2"
    settle
}
wait_for() {  # <seconds> <command...>: until the command succeeds
    local limit=$1
    shift
    for _ in $(seq 1 $((limit * 10))); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
# A key tapped: pressed and let go in one xdotool call, so that no load on the machine stretches the
# hold into Dear ImGui's key repeat (the launcher still takes the press and the release in separate
# frames); then the frames that act on it.
press() {  # <key> [times]
    local _n
    for _n in $(seq 1 "${2:-1}"); do
        xdotool keydown --window "$wid" "$1" keyup --window "$wid" "$1"
        settle
    done
}

# Reading screenshots: the brightest red (the selected card's frame glows in its accent colour) and the
# pixels of the keyboard frame's green, each in a w x h box at x, y.
red_at() {  # <png> <x> <y> <w> <h>
    /usr/bin/convert "$1" -crop "$4x$5+$2+$3" -depth 8 txt:- |
        awk -F'[(),]' 'NR > 1 { if ($3 + 0 > max) max = $3 + 0 } END { print max + 0 }'
}
card_red() {  # <png> <card>: the left edge of card 0..2's frame at 1180 x 700, three cards
    red_at "$1" $((26 + $2 * 1088 / 3 + $2 * 18)) 400 5 40
}
nav_green_at() {  # <png> <x> <y> <w> <h>
    /usr/bin/convert "$1" -crop "$4x$5+$2+$3" +repage -fuzz 4% -fill black +opaque 'rgb(115,230,140)' \
        -fill white -opaque 'rgb(115,230,140)' -format '%[fx:round(mean*w*h)]' info:
}

# Values in the files the launcher writes, as Python reads them: "missing" when the file or key is absent.
toml() {  # <file> <table.key>: the value in JSON form
    /usr/bin/python3 - "$1" "$2" <<'PY'
import json, sys, tomllib
try:
    with open(sys.argv[1], "rb") as f:
        doc = tomllib.load(f)
except FileNotFoundError:
    print("missing"); sys.exit(0)
node = doc
for part in sys.argv[2].split("."):
    if not isinstance(node, dict) or part not in node:
        print("missing"); sys.exit(0)
    node = node[part]
print(json.dumps(node))
PY
}
ini() {  # <file> <section> <key>
    /usr/bin/python3 - "$1" "$2" "$3" <<'PY'
import configparser, sys
p = configparser.ConfigParser()
p.read(sys.argv[1], encoding="utf-8")
print(p.get(sys.argv[2], sys.argv[3], fallback="missing"))
PY
}

own_display
