#!/usr/bin/env bash
# Playing, the crash screen and the install view end to end under Xvfb, black-box, with the fake game
# program (tests/fixtures/play), the install tests' fake framework script and a fake toolchain pack:
#   1. exit 0: the window is unmapped while the game runs, the game gets "--no-launcher" in its build
#      folder, the play time grows in the state file, the result line shows
#   2. exit 3 without a crash file: the crash screen, the report copied to the clipboard (xclip)
#   3. the start-up crash scan opens an unseen crash file once and records it as seen
#   4. a program without the execute right: the start failure line, no session
#   5. close-on-play: the launcher ends while the game still runs, the session is on disk
#   6. a discs-folder pick queues two games; cancel during a slow step drops the queue
#   7. the queue of two installs, then JUGAR plays the game just built
#   8. back from a run, one Right a second later moves the selection (the keys' pause after a run
#      runs out while the window is still)
# Arguments: <quillfer-analyze> <launcher> <fixtures folder>. LAUNCHER_SHOTS=<folder> keeps screenshots.
set -euo pipefail
. "$(dirname "$0")/launcher_harness.sh"

# ---- the collection: vm1 built with the fake game; the framework stand-ins; a toolchain pack
repo=$work/repo
make_repo "$repo"
vm1_build=$repo/games/vm1/build-release
mkdir -p "$vm1_build"
printf '[game]\nid = "vm1"\ndiscs = ["%s"]\n' "$fixtures/disc/vm1.cue" >"$repo/games/vm1/game.toml"
echo vm1 >"$vm1_build/quillfer_exe_name-psx-runtime.txt"
cp "$fixtures/play/fake_game.sh" "$vm1_build/vm1"
for id in vm2 vm3; do
    mkdir -p "$repo/games/$id"
    printf '[game]\nid = "%s"\n' "$id" >"$repo/games/$id/game.toml"
done
fake_install_tools "$repo"

state=$repo/bin/collection_state.ini

# ---- helpers
launch() {  # [env...]
    start "$repo/bin/launcher" "$@"
}
mapped() {
    local info
    info=$(xwininfo -id "$wid")
    [[ $info == *"Map State: IsViewable"* ]]
}
unmapped() {
    ! mapped
}
value() {  # <key>: its value in the state file, empty when absent
    sed -n "s/^$1 = //p" "$state"
}
game_conf() {  # <fake_game.conf text>
    printf '%s\n' "$1" >"$vm1_build/fake_game.conf"
    rm -f "$vm1_build/fake_game.record"
}
# buttons of the install view and crash screen: the row's middle and each button's middle
row_y=620

# 1. exit 0 after 3 s: hidden while it runs, shown again with the result line and the time counted
game_conf "SLEEP=3"
launch
shot library-before
tap Return
wait_for 5 test -s "$vm1_build/fake_game.record" || fail "the game did not start"
wait_for 2 unmapped || fail "the window stays mapped while the game runs"
[ "$(value vm1.session_start)" -gt 0 ] || fail "no session on disk while the game runs"
wait_for 10 mapped || fail "the window did not come back"
settle
no_key_held
shot after-clean-exit
[ "$(cat "$vm1_build/fake_game.record")" = "--no-launcher
cwd=$vm1_build" ] || fail "argument vector or folder: $(cat "$vm1_build/fake_game.record")"
played=$(value vm1.play_seconds)
[ "$played" -ge 3 ] && [ "$played" -le 6 ] || fail "play time $played after a 3 s run"
[ -z "$(value vm1.session_start)" ] || fail "the session stays open"
stop

# 2. exit 3 without a crash file: crash screen; the copied report; Escape goes back
game_conf "EXIT=3"
launch
tap Return
wait_for 10 test -s "$vm1_build/fake_game.record" || fail "the game did not start"
wait_for 10 mapped || fail "the window did not come back"
settle
no_key_held
shot crash-exit-3
click 168 $row_y
shot crash-copied
clip=$(xclip -o -selection clipboard)
[ "${clip%%$'\n'*}" = "Vexmoor Ashcrown - reporte de error" ] || fail "clipboard: $clip"
grep -qx "Código de salida: 0x00000003" <<<"$clip" || fail "clipboard code: $clip"
grep -qxF "Carpeta: $vm1_build" <<<"$clip" || fail "clipboard folder: $clip"
click 388 $row_y
wait_for 3 test -s "$work/xdg-open.log" || fail "Abrir carpeta opened nothing"
[ "$(cat "$work/xdg-open.log")" = "$vm1_build" ] || fail "opened: $(cat "$work/xdg-open.log")"
press Escape
shot crash-closed
stop
[ "$(value vm1.play_seconds)" -ge "$played" ] || fail "play time lost"

# 3. an unseen crash file opens the crash screen at start-up, once, and is recorded as seen
printf 'GURU MEDITATION at 0x80012345\n' >"$vm1_build/psx_crash.txt"
printf '{"reason": "guard", "build": "release-test"}\n' >"$vm1_build/psx_last_run_report.json"
launch LANG=en_US.UTF-8
shot crash-start-up-en
seen=$(value vm1.crash_seen)
[ "$seen" = "$(stat -c %Y "$vm1_build/psx_crash.txt")" ] || fail "crash_seen $seen"
click 168 $row_y
clip=$(xclip -o -selection clipboard)
grep -qx "GURU MEDITATION at 0x80012345" <<<"$clip" || fail "crash text not copied: $clip"
stop
launch
shot no-crash-second-start
click 168 $row_y  # where the copy button was; the library has none there
# the clipboard is empty (its last owner, the launcher before, ended) unless the copy button was there
clip=$(xclip -o -selection clipboard 2>/dev/null) || clip=
[[ $clip != *"reporte de error"* ]] || fail "the crash screen opened again"
stop
rm "$vm1_build/psx_crash.txt" "$vm1_build/psx_last_run_report.json"

# 4. no execute right: the start failure line, nothing recorded
chmod 644 "$vm1_build/vm1"
game_conf ""
last=$(value vm1.last_played)
launch
press Return
shot start-failure
mapped || fail "window hidden after a failed start"
[ ! -e "$vm1_build/fake_game.record" ] || fail "the game ran"
stop
[ "$(value vm1.last_played)" = "$last" ] || fail "last played changed after a failed start"
chmod 755 "$vm1_build/vm1"

# 5. close-on-play: the launcher ends at once, the game goes on, the session is on disk; the next start
#    credits it from the run report the game leaves
sed -i 's/^launcher.close_on_play = 0$/launcher.close_on_play = 1/' "$state"
game_conf "SLEEP=3 REPORT='{\"timestamp\": \"@NOW@\"}'"
played=$(value vm1.play_seconds)
launch
tap Return
code=0
wait_for 5 sh -c "! kill -0 $pid 2>/dev/null" || fail "the launcher did not end with close-on-play"
wait "$pid" || code=$?
pid=
[ "$code" = 0 ] || fail "exit status $code with close-on-play"
[ "$(value vm1.session_start)" -gt 0 ] || fail "no session after close-on-play"
game_runs() {
    own_running "$vm1_build/vm1 --no-launcher" >/dev/null
}
game_runs || fail "the game did not outlive the launcher"
no_key_held
wait_for 6 eval '! game_runs' || fail "the game did not end"
sed -i 's/^launcher.close_on_play = 1$/launcher.close_on_play = 0/' "$state"

# 6. the discs folder queues vm2 and vm3; cancel during the slow generation drops the queue
launch FAKE_ZENITY_PICK="$fixtures/disc" QUILLFER_FAKE_MODE="generate:slow"
[ -z "$(value vm1.session_start)" ] || fail "the session was not settled at the next start"
credited=$(($(value vm1.play_seconds) - played))
[ "$credited" -ge 2 ] && [ "$credited" -le 5 ] || fail "close-on-play run credited $credited s"
click_at 90 625
wait_for 10 grep -qs '"generate"' "$work/framework.record" || fail "the install did not reach the generation"
shot install-slow
click 158 $row_y  # Cancelar: the install ends, so the window goes still
shot install-cancelled
rm -f "$work/xdg-open.log"
click 138 $row_y  # Ver log
wait_for 3 test -s "$work/xdg-open.log" || fail "Ver log opened nothing"
[ "$(cat "$work/xdg-open.log")" = "$repo/games/vm2/install.log" ] || fail "log: $(cat "$work/xdg-open.log")"
click 358 $row_y  # Volver a la biblioteca
shot install-back
stop
[ "$(grep -c '"generate"' "$work/framework.record")" = 1 ] || fail "the queue went on after a cancel"
own_running "$repo/quillfer/fake_framework.py" >/dev/null && fail "the cancelled step still runs"

# 7. the queue of two installs (in English); JUGAR plays the game just built
rm -f "$work/framework.record"
launch FAKE_ZENITY_PICK="$fixtures/disc" LANG=en_US.UTF-8
click_at 90 625
wait_for 20 grep -qs "vm3" "$work/framework.record" || fail "the second game did not start"
rebuilt_both() {
    [ "$(grep -c '"rebuild"' "$work/framework.record")" = 2 ]
}
wait_for 30 rebuilt_both || fail "rebuilds: $(cat "$work/framework.record")"
settle
shot install-done
vm3_build=$repo/games/vm3/build-release
[ -x "$vm3_build/Vexmoor_III:_Ashcrown_Recompiled" ] || fail "vm3 not built"
printf 'SLEEP=2\n' >"$vm3_build/fake_game.conf"
click_at 178 $row_y  # JUGAR
wait_for 5 test -s "$vm3_build/fake_game.record" || fail "JUGAR did not start the new game"
wait_for 10 mapped || fail "the window did not come back"
no_key_held
point 600 300
settle
shot played-after-install
stop
[ "$(value vm3.play_seconds)" -ge 2 ] || fail "vm3 play time: $(value vm3.play_seconds)"

# 8. vm3, played last, is selected; back from its run, one Right once the window is still selects vm1
#    (the wrap): the keys' pause after a run runs out while the window is still
printf 'SLEEP=1\n' >"$vm3_build/fake_game.conf"
rm -f "$vm3_build/fake_game.record"
launch
tap Return
wait_for 5 test -s "$vm3_build/fake_game.record" || fail "Enter did not start vm3"
wait_for 5 unmapped || fail "the window stayed mapped while vm3 ran"
wait_for 10 mapped || fail "the window did not come back"
settle 5
no_key_held
press Right
shot right-after-run
[ "$(card_red "$work/right-after-run.png" 2)" -lt 120 ] || fail "Right after a run left vm3 selected"
[ "$(card_red "$work/right-after-run.png" 0)" -gt 70 ] || fail "Right after a run did not select vm1"
stop

passed "launcher play"
