#!/usr/bin/env bash
# The launcher's window end to end under Xvfb, black-box: title, size, minimum size and icon; the load
# error without collection.toml (and no state file); a failing SDL start; missing fonts; keyboard
# navigation; the discs-folder pick through a fake zenity with the repository's disc fixtures (the release
# page's opener is checked by the platform and headless tests); SIGTERM ends it with the state saved, and
# promptly while it idles; without a display, or with one named that does not open, it says so and ends,
# unless SDL_VIDEODRIVER asked for that.
# Arguments: <quillfer-analyze> <launcher> <fixtures folder>. LAUNCHER_SHOTS=<folder> keeps screenshots.
set -euo pipefail
. "$(dirname "$0")/launcher_harness.sh"

# Takes screenshots until the card frame at x has the red wanted (">" or "<" a value), up to ~10 s.
until_red() {  # <name> <x> <op> <value>
    local red
    for _ in $(seq 1 40); do
        shot "$1"
        red=$(red_at "$work/$1.png" "$2" 400 5 40)
        if [ "$3" = ">" ] && [ "$red" -gt "$4" ]; then return 0; fi
        if [ "$3" = "<" ] && [ "$red" -lt "$4" ]; then return 0; fi
        sleep 0.25
    done
    return 1
}
wait_file() {  # <file>: up to ~10 s for it to exist and not be empty
    for _ in $(seq 1 100); do
        [ -s "$1" ] && return 0
        sleep 0.1
    done
    return 1
}

# 1. window facts, Spanish from the locale, SIGTERM saves the state
make_repo "$work/repo"
start "$work/repo/bin/launcher"
info=$(xwininfo -id "$wid")
[[ $info == *"Width: 1180"* ]] || fail "width: $info"
[[ $info == *"Height: 700"* ]] || fail "height: $info"
[ "$(xprop -id "$wid" WM_NAME)" = 'WM_NAME(STRING) = "Vexmoor Ashcrown"' ] || fail "title: $(xprop -id "$wid" WM_NAME)"
hints=$(xprop -id "$wid" WM_NORMAL_HINTS)
[[ $hints == *"minimum size: 960 by 600"* ]] || fail "minimum size: $hints"
icon=$(xprop -id "$wid" -notype 32c _NET_WM_ICON | cut -d= -f2 | cut -d, -f1-2 | tr -d ' ')
[ "$icon" = "128,128" ] || fail "icon size: $icon"
shot library-es
[ -e "$work/repo/bin/collection_state.ini" ] || fail "start-up writes the state file"
rm "$work/repo/bin/collection_state.ini"
stop
[ -e "$work/repo/bin/collection_state.ini" ] || fail "no state file after SIGTERM"

# 2. keyboard: Right twice selects the third card (red-orange frame), Left once the second
# the left edge of each card's frame is sampled
start "$work/repo/bin/launcher"
until_red first $(($(card_x 0) - 2)) ">" 70 || fail "first card frame"
press Right
press Right
until_red third $(($(card_x 2) - 2)) ">" 200 || fail "Right, Right does not select the third card"
press Left
until_red second $(($(card_x 2) - 2)) "<" 120 || fail "Left does not leave the third card"
stop

# 3. discs folder: the fake chooser picks the disc fixtures; a second click while it is open is ignored
start "$work/repo/bin/launcher" FAKE_ZENITY_PICK="$fixtures/disc" FAKE_ZENITY_DELAY=5
click 90 625
wait_file "$work/zenity.log" || fail "chooser not opened"
click 90 625
state=$work/repo/bin/collection_state.ini
for _ in $(seq 1 150); do
    grep -q "launcher.discs_dir" "$state" && break
    sleep 0.1
done
settle
shot discs-assigned
[ "$(wc -l <"$work/zenity.log")" = 1 ] || fail "chooser opened $(wc -l <"$work/zenity.log") times"
grep -q -- "--file-selection --directory" "$work/zenity.log" || fail "chooser: $(cat "$work/zenity.log")"
stop
grep -qx "launcher.discs_dir = $fixtures/disc" "$state" || fail "discs_dir not saved: $(cat "$state")"
[ "$(grep -c "\.cue" "$state")" -ge 4 ] || fail "disc paths not saved: $(cat "$state")"
# the next start finds every disc verified and remembers the folder for the chooser
rm "$work/zenity.log"
start "$work/repo/bin/launcher" LANG=en_US.UTF-8
shot library-en
click 90 625
wait_file "$work/zenity.log" || fail "chooser not opened"
grep -q -- "--filename=$fixtures/disc/" "$work/zenity.log" || fail "chooser start folder: $(cat "$work/zenity.log")"
stop

# 4. a cancelled chooser changes nothing
rm -f "$work/zenity.log"
cp "$state" "$work/state.before"
start "$work/repo/bin/launcher"
click 90 625
wait_file "$work/zenity.log" || fail "chooser not opened"
settle
stop
cmp -s "$state" "$work/state.before" || fail "a cancelled chooser changed the state"

# 5. no collection.toml: the window shows the load error, and no state file is ever written
mkdir -p "$work/alone/bin"
cp "$launcher" "$work/alone/bin/"
cp -r "$(dirname "$launcher")/fonts" "$(dirname "$launcher")/res" "$work/alone/bin/"
start "$work/alone/bin/launcher"
shot load-error
stop
[ ! -e "$work/alone/bin/collection_state.ini" ] || fail "state written without a collection"

# 6. fonts: without the bold font, and without any font, it still starts
rm "$work/repo/bin/fonts/LatoLatin-Bold.ttf"
start "$work/repo/bin/launcher"
shot no-bold-font
stop
rm -r "$work/repo/bin/fonts"
start "$work/repo/bin/launcher"
stop

# 7. SDL cannot start: one line on standard error, exit status 1
code=0
SDL_VIDEODRIVER=none_such "$work/repo/bin/launcher" 2>"$work/stderr" || code=$?
[ "$code" = 1 ] || fail "exit status $code with no video driver"
grep -q "^SDL_Init: " "$work/stderr" || fail "no SDL_Init line"

# 8. no display: one line says so, exit status 1, at once (not a window nobody sees, running forever)
code=0
timeout 30 env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$work/repo/bin/launcher" 2>"$work/stderr" ||
    code=$?
[ "$code" = 1 ] || fail "exit status $code without a display"
[ "$(grep -c "No display found: DISPLAY or WAYLAND_DISPLAY must be set" "$work/stderr")" = 1 ] ||
    fail "no display line"
# a display named that is not there: the line names it and gives SDL's reason
gone=4999
while [ -e "/tmp/.X$gone-lock" ] || [ -e "/tmp/.X11-unix/X$gone" ]; do gone=$((gone - 1)); done
code=0
timeout 30 env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:$gone "$work/repo/bin/launcher" 2>"$work/stderr" ||
    code=$?
[ "$code" = 1 ] || fail "exit status $code with DISPLAY=:$gone, which no server answers"
[ "$(grep -c "^Could not open display \":$gone\" (DISPLAY): ." "$work/stderr")" = 1 ] ||
    fail "the display that did not open is not named"

# Sends SIGTERM and waits up to 5 s for the launcher to end; fails unless it ends with status 0.
stop_within_5s() {
    kill -TERM "$pid"
    for _ in $(seq 1 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && fail "still running 5 s after SIGTERM"
    local code=0
    wait "$pid" || code=$?
    pid=
    [ "$code" = 0 ] || fail "exit status $code after SIGTERM"
}

# 9. SDL_VIDEODRIVER=offscreen asked for: it runs without a display, until SIGTERM
env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=offscreen "$work/repo/bin/launcher" 2>"$work/stderr" &
pid=$!
sleep 4
kill -0 "$pid" 2>/dev/null || fail "the asked-for offscreen driver did not run"
stop_within_5s

# 10. SIGTERM ends a window that idles (nothing moved for seconds)
start "$work/repo/bin/launcher"
pause 3  # idle already (start waits for that); three more seconds of it, whatever the machine's load
stop_within_5s

passed "launcher window"
