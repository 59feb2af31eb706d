# Shared by the launcher's Xvfb scripts, which take <quillfer-analyze> <launcher> <fixtures folder> and
# start with:
#     set -euo pipefail
#     . "$(dirname "$0")/launcher_harness.sh"
# Besides launcher_scratch.sh's (the arguments, a scratch folder removed at exit, fail with the launcher's
# standard error, own_running) it gives: an X server of the script's own, a repository copy to run in,
# fake zenity and xdg-open first on PATH (their calls go to zenity.log and xdg-open.log in the scratch
# folder), a stand-in for installing, starting and stopping the launcher, inputs and the waits after
# them, screenshots, the check that no key is left down, and `passed`, each script's last line.
# Screenshots go to LAUNCHER_SHOTS/<script>/ when it is set; a failure also keeps the script's $repo
# there, when it has one. Every input goes through the functions here (send, tap, press, click...), so
# that the next wait knows an input went out.
#
# The pipeline rule of these scripts: under pipefail a pipe whose reader may stop early (grep -q, grep -m,
# head, read) fails by chance, since the writer still writing gets SIGPIPE. Match on a captured value
# instead: grep -q ... <<<"$value", [[ $value == *text* ]], ${value%%$'\n'*} for the first line.
. "$(dirname "${BASH_SOURCE[0]}")/launcher_scratch.sh"

# Every script's X server, and every test run's on this machine, starts under one lock: the number is
# chosen among those with neither lock file nor socket, and `Xvfb :N` takes the lock file itself, so no
# other X server (ours or not) gets it; the lock is held until the server answers. (-displayfd would
# say when the server is ready, but then Xvfb takes no lock file.) A number that a server this lock does
# not see has taken makes Xvfb say "already active": the next number is tried. Any other end of Xvfb (no
# xkbcomp, no memory) fails the script at once with Xvfb's own words. -noreset: the server would
# otherwise reset each time its last client leaves, and a launcher started during that reset finds no
# display.
display_lock=/tmp/quillfer-xvfb.lock
own_display() {
    local lock n
    : 2>/dev/null >>"$display_lock" || true  # made by whoever comes first; reading it is enough to lock it
    exec {lock}<"$display_lock"
    flock -w 300 "$lock" || fail "no turn to start an X server in 5 minutes ($display_lock is held)"
    for n in $(seq 100 999); do
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
        Xvfb ":$n" -screen 0 1400x900x24 -nolisten tcp -noreset >/dev/null 2>"$work/xvfb.log" {lock}<&- &
        xvfb_pid=$!
        if server_answers "$n"; then
            exec {lock}<&-
            export DISPLAY=:$n
            return 0
        fi
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=
        grep -q "already active" "$work/xvfb.log" || fail "Xvfb :$n ended: $(cat "$work/xvfb.log")"
    done
    fail "no X server started on a free display number"
}
server_answers() {  # <number>: our Xvfb holds the number's lock file and answers on it, within a minute;
    # fails at once when it ends
    for _ in $(seq 1 600); do
        kill -0 "$xvfb_pid" 2>/dev/null || return 1
        local owner=
        [ -r "/tmp/.X$1-lock" ] && read -r owner <"/tmp/.X$1-lock" 2>/dev/null
        [ "$owner" = "$xvfb_pid" ] && xdpyinfo -display ":$1" >/dev/null 2>&1 && kill -0 "$xvfb_pid" 2>/dev/null &&
            return 0
        sleep 0.1
    done
    fail "Xvfb :$1 did not answer in a minute: $(cat "$work/xvfb.log")"
}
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
# runs are recorded in framework.record in the scratch folder. The fake framework runs from the copy, so
# that its processes carry the script's own path (own_running).
fake_install_tools() {  # <repository copy>
    mkdir -p "$1/corvel-ui" "$1/quillfer"
    cp "$fixtures/install/fake_framework.py" "$1/quillfer/"
    cat >"$1/quillfer/quillfer_cli.py" <<PY
import os, shutil, subprocess, sys
code = subprocess.call([sys.executable, "$1/quillfer/fake_framework.py"] + sys.argv[1:])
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
    local program=$1 ids
    shift
    unwatch_window  # the last launcher's, when the script ended it itself
    env LANG=es_ES.UTF-8 "$@" "$program" 2>"$work/stderr" &
    pid=$!
    wid=
    input_mark=
    for _ in $(seq 1 200); do
        ids=$(xdotool search --pid "$pid" --name "Vexmoor" 2>/dev/null) || true
        wid=${ids%%$'\n'*}
        [ -n "$wid" ] && break
        kill -0 "$pid" 2>/dev/null || fail "$program ended before its window opened"
        sleep 0.1
    done
    [ -n "$wid" ] || fail "no window"
    watch_window
    settle
}
stop() {  # ends the launcher with SIGTERM; fails unless it exits with 0
    kill -TERM "$pid"
    local code=0
    wait "$pid" || code=$?
    pid=
    unwatch_window
    [ "$code" = 0 ] || fail "exit status $code after SIGTERM"
}
shot() {  # <name>: kept in LAUNCHER_SHOTS/<script>/ too, so that scripts run together keep their own
    import -window "$wid" "$work/$1.png"
    if [ -n "${LAUNCHER_SHOTS:-}" ]; then
        mkdir -p "$LAUNCHER_SHOTS/$script_name"
        cp "$work/$1.png" "$LAUNCHER_SHOTS/$script_name/"
    fi
}

# Whether the launcher still runs, and its CPU time so far (every thread's, user and system, in clock
# ticks) in `ticks_now`: a process that ended (a zombie too) fails the script, since it would look as
# still as an idle one. `in_kernel` is set when one of its threads waits in the kernel uninterruptibly
# (state D: an fsync of a settings file on a busy disk, say): that is work still going on, not rest.
# Read without starting a process, so that the waits below sample quickly on a busy machine.
alive() {
    local stat= task
    read -r stat <"/proc/$pid/stat" 2>/dev/null || true
    stat=${stat##*) }
    case ${stat:0:1} in
        R | S | D) ;;
        *) fail "the launcher ended" ;;
    esac
    local -a fields
    read -ra fields <<<"$stat"
    ticks_now=$((fields[11] + fields[12]))
    in_kernel=
    for task in "/proc/$pid/task/"*/stat; do
        stat=
        read -r stat <"$task" 2>/dev/null || continue
        stat=${stat##*) }
        [ "${stat:0:1}" = D ] && in_kernel=1
    done
    return 0
}
# The waits after an input. An idle launcher waits for events and draws nothing; from an input on it
# draws frames until every count of frames has run out, every fade and notice is over and no install
# runs. Its window's changes (each frame drawn, the window hidden or shown or resized) come as lines
# from window_changes.py, started with the window: they count frames whatever a frame costs and however
# loaded the machine is, where the launcher's CPU time would not (a clock tick is longer than a frame on
# a fast machine, and a busy machine charges an idle process stray ticks). A launcher not yet woken by
# an input looks as still as one that has drawn it, so a wait after an input first sees the window
# change, then waits for it to stay unchanged for `tenths` tenths of a second while the launcher's CPU
# time grows by at most one clock tick (a drawn frame costs it about two; the watcher, starved on a
# loaded machine, may report late; an idle launcher is charged a stray tick now and then). A wait for a
# fixed time would assume a frame rate.
watch_pid=
watch_fd=
watch_window() {  # starts the watcher of $wid's changes
    exec {watch_fd}< <(exec /usr/bin/python3 "$source_dir/tests/cli/window_changes.py" "$wid" 2>"$work/watch.log")
    watch_pid=$!
    local line=
    read -r -t 30 -u "$watch_fd" line || true
    [ "$line" = ready ] || fail "the window watcher did not start: $(cat "$work/watch.log")"
}
unwatch_window() {
    if [ -n "$watch_pid" ]; then kill "$watch_pid" 2>/dev/null || true; fi
    if [ -n "$watch_fd" ]; then exec {watch_fd}<&-; fi
    watch_pid=
    watch_fd=
}
changes() {  # sets `changed` to the number of window changes since the last call, `drawn` to its frames
    local line
    changed=0
    drawn=0
    while read -r -t 0 -u "$watch_fd"; do
        read -r -t 1 -u "$watch_fd" line || fail "the window watcher ended: $(cat "$work/watch.log")"
        changed=$((changed + 1))
        [ "$line" = drawn ] && drawn=$((drawn + 1))
    done
    return 0
}
input_mark=
sent() {  # [drawn]: an input is about to go out: the next settle first waits for the window to change,
    # or, with "drawn", for a frame drawn: the X server itself reports a resize before the launcher saw it
    alive
    changes
    input_mark=${1:-changed}
}
# Waits until the launcher has taken the last input (when one went out since the last wait) and drawn
# what it was given to draw. Before a key meant for the end of the keys' pause after a game or a
# capture, wait for half a second (settle 5).
settle() {  # [tenths of a second, default 3]
    local need=${1:-3} i quiet=0
    if [ -n "$input_mark" ]; then
        for i in $(seq 1 600); do
            pause 0.1
            alive
            changes
            [ "${!input_mark}" -gt 0 ] && break
        done
        [ "${!input_mark}" -gt 0 ] || fail "the launcher's window did not change within a minute of an input"
        input_mark=
    fi
    local -a ticks
    alive
    ticks=("$ticks_now")
    for i in $(seq 1 600); do
        pause 0.1
        alive
        ticks[i]=$ticks_now
        changes
        if [ "$changed" = 0 ] && [ -z "$in_kernel" ]; then quiet=$((quiet + 1)); else quiet=0; fi
        [ "$quiet" -ge "$need" ] && [ $((ticks[i] - ticks[i - need])) -le 1 ] && return 0
    done
    fail "the launcher did not go still within a minute"
}
send() {  # <xdotool arguments...>: an input of the script's own; the next settle waits for it to arrive
    sent
    xdotool "$@"
}
resize() {  # <width> <height>: the window resized, and the frames the launcher draws at the new size
    sent drawn
    xdotool windowsize "$wid" "$1" "$2"
    settle
}
point() {  # <x> <y> in window coordinates: the mouse there, as motion the program sees
    # a bare move may not reach the program as motion
    send mousemove --window "$wid" "$1" "$2" mousemove_relative 1 1
    settle
}
click_at() {  # <x> <y>: a left click there; the caller waits for what it needs (a game, an install)
    # a bare move may not reach the program as motion; the one call keeps move and click in order
    send mousemove --window "$wid" "$1" "$2" mousemove_relative 1 1 click 1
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
# Keys go into the focused launcher window through XTEST, press and release alike. xdotool's --window
# picks XTEST or a sent event by the focus at each event: a launcher that hides its window for a game
# between the two would get the press by XTEST and the release as a sent event, which leaves the key
# down in the X server, repeating for as long as the server runs.
focus() {  # the launcher's window takes the keys, as a window manager would give it them
    local focused
    focused=$(xdotool getwindowfocus 2>/dev/null) || true
    [ "$focused" = "$wid" ] || xdotool windowfocus --sync "$wid"
}
key_down() {  # <key>: held, into whichever window has the focus (the launcher's may be hidden); key_up
    # lets it go by the same route
    sent
    xdotool keydown "$1"
}
key_up() {  # <key>
    sent
    xdotool keyup "$1"
}
# A key tapped: pressed and let go in one xdotool call, so that no load on the machine stretches the
# hold into Dear ImGui's key repeat (the launcher still takes the press and the release in separate
# frames). The caller waits for what it needs (a game, an install, the launcher's end).
tap() {  # <key> [xdotool key options]: with options (--delay 0), one `xdotool key` call
    local name=$1
    shift
    sent
    focus
    if [ $# = 0 ]; then
        xdotool keydown "$name" keyup "$name"
    else
        xdotool key "$@" "$name"
    fi
}
press() {  # <key> [times]: tapped, then the frames that act on it
    local _n
    for _n in $(seq 1 "${2:-1}"); do
        tap "$1"
        settle
    done
}
# No key or mouse button is left down in the X server: after each game and at the end of every script.
# A key left down repeats into the launcher and keeps it drawing, and every later wait would fail far
# from the cause.
no_key_held() {
    local held
    held=$(/usr/bin/python3 "$source_dir/tests/cli/held_keys.py") ||
        fail "the X server's key state could not be read"
    [ -z "$held" ] || fail "held down in the X server: ${held//$'\n'/, }"
}
passed() {  # <what>: the script's last line
    no_key_held
    echo "$1: all checks passed"
}

# Reading screenshots: the brightest red (the selected card's frame glows in its accent colour) and the
# pixels of the keyboard frame's green, each in a w x h box at x, y.
red_at() {  # <png> <x> <y> <w> <h>
    /usr/bin/convert "$1" -crop "$4x$5+$2+$3" -depth 8 txt:- |
        awk -F'[(),]' 'NR > 1 { if ($3 + 0 > max) max = $3 + 0 } END { print max + 0 }'
}
# Cards at 1180 x 700: from x = 28, (1124 - 36) / 3 wide and 18 apart, from y = 104 to 592; a card's
# frame is drawn from 2 pixels left of it.
card_x() {  # <card 0..2>: its left edge
    echo $((28 + $1 * 1088 / 3 + $1 * 18))
}
card_red() {  # <png> <card>: the left edge of card 0..2's frame at 1180 x 700, three cards
    red_at "$1" $(($(card_x "$2") - 2)) 400 5 40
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
