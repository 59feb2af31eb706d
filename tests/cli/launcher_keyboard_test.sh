#!/usr/bin/env bash
# Keyboard-only play under Xvfb, black-box, every key pressed and let go in separate frames:
#   1. on the library the keyboard frame and the selection move together: Left/Right take the frame to
#      the new card's JUGAR, a frame that Up/Down move onto a card selects it; Enter then starts the
#      framed card's game, and so does Space on the JUGAR the frame sits on
#   2. on the game page the keys cross between the side panel and the content pane: one setting changed
#      in each of the seven sections, read back from the files the launcher writes (Python's tomllib and
#      configparser), a key binding captured
# Arguments: <quillfer-analyze> <launcher> <fixtures folder>. LAUNCHER_SHOTS=<folder> keeps screenshots.
set -euo pipefail
. "$(dirname "$0")/launcher_harness.sh"
setting_is() {  # <key> <value>: the open game's settings.toml holds it (the write may lag the key a little)
    [ "$(toml "$build/settings.toml" "$1")" = "$2" ]
}

# The repository's collection, every game built with the fake game program and its discs found, with a
# mouse camera and one quick save each.
repo=$work/repo
make_repo "$repo"
discs() {  # <game>: its disc images as a TOML list
    local list
    list=$(ls "$fixtures/disc/$1"*.cue | sed 's/.*/"&"/' | paste -sd, -)
    echo "[$list]"
}
for g in vm1 vm2 vm3; do
    build=$repo/games/$g/build-release
    mkdir -p "$build" "$repo/games/$g/saves"
    echo $g >"$build/quillfer_exe_name-psx-runtime.txt"
    cp "$fixtures/play/fake_game.sh" "$build/$g"
    printf '[game]\nid = "%s"\ndiscs = %s\n\n[controller.mouse_camera]\nenabled = true\n' $g "$(discs $g)" \
        >"$repo/games/$g/game.toml"
    printf 'state' >"$repo/games/$g/saves/state_${g}_slot0.pst"
done

played() {  # <game>: its fake program ran (and the window is back)
    for _ in $(seq 1 100); do
        [ -s "$repo/games/$1/build-release/fake_game.record" ] &&
            xwininfo -id "$wid" | grep -q "Map State: IsViewable" && sleep 1 && return 0
        sleep 0.1
    done
    return 1
}
# Where the keyboard frame is: its green in a box of a screenshot (a frame is some hundred pixels).
framed() {  # <shot> <x> <y> <w> <h>
    [ "$(nav_green_at "$work/$1.png" "$2" "$3" "$4" "$5")" -gt 150 ]
}
# Cards at 1180 x 700: from x = 28, (1124 - 36) / 3 wide and 18 apart, from y = 104 to 592; JUGAR
# from y = 478 to 522 inside 18 of the card's sides.
card_x() { echo $((28 + $1 * 1088 / 3 + $1 * 18)); }
jugar_framed() {  # <shot> <card>
    framed "$1" $(($(card_x "$2") + 8)) 468 345 64
}
selected() {  # <shot> <card>: its frame glows, the others' do not
    [ "$(glowing "$1")" = "$2" ]
}
# The brightest channel at the left edge of each card's frame (the accents are green, blue and red).
edge_light() {  # <shot> <card>
    /usr/bin/convert "$work/$1.png" -crop "5x40+$((26 + $2 * 1088 / 3 + $2 * 18))+400" -depth 8 txt:- |
        awk -F'[(),]' 'NR > 1 { for (i = 3; i <= 5; i++) if ($i + 0 > max) max = $i + 0 } END { print max + 0 }'
}
glowing() {  # <shot>: the one card whose frame glows, or nothing
    local k lit=() dim=0
    for k in 0 1 2; do
        light=$(edge_light "$1" "$k")
        if [ "$light" -gt 150 ]; then lit+=("$k"); elif [ "$light" -gt 120 ]; then dim=1; fi
    done
    [ "${#lit[@]}" = 1 ] && [ $dim = 0 ] && echo "${lit[0]}"
    return 0
}

# ---- 1. the library
begin() {  # starts the launcher; the first arrow key only shows Dear ImGui's keyboard frame
    start "$repo/bin/launcher"
    press Down
}
begin
press Right
shot right
card=$(glowing right)
[ -n "$card" ] || fail "no card or more than one selected after Right"
jugar_framed right "$card" || fail "Right did not take the keyboard frame to the selected card's JUGAR"
if [ "$card" = 0 ]; then
    press Right
    shot right-again
    selected right-again 1 || fail "Right did not select the second card"
    jugar_framed right-again 1 || fail "Right did not take the keyboard frame to the second card's JUGAR"
fi
# Down twice: Configurar, then the bottom bar's check; Up from there reaches the first card's Partidas
press Down 2
press Up
shot up
selected up 0 || fail "the keyboard frame moved onto the first card, which was not selected"
framed up 20 96 378 504 || fail "the keyboard frame is not on the first card"
press Return
played vm1 || fail "Enter did not start the framed and selected first card"
[ ! -e "$repo/games/vm2/build-release/fake_game.record" ] || fail "Enter started the second card"
press Right
shot right-after-run
selected right-after-run 1 || fail "Right after a run did not select the second card"
jugar_framed right-after-run 1 || fail "Right after a run did not frame the second card's JUGAR"
press space
played vm2 || fail "Space on the framed JUGAR did not start the second card"
stop

# ---- 2. the game page of the second game (played last, so selected at start), one section at a time:
# the page opens with the keys on the section rows; Up from the first row crosses to the pane's first
# control, the share check
begin
game=$repo/games/vm2
build=$game/build-release
open_section() {  # <section 0..6>: from the library, Configurar, then the section's row
    press Left
    press Right
    press Down
    press space
    sleep 0.3
    press Down "$1"
    press space
}
leave() {
    press Escape
    sleep 0.3
}
first_control() {  # <section>: from its row
    press Up $(($1 + 1))
}

# Gráficos: the faithful preset
open_section 0
first_control 0
press Down
shot graphics
press space
wait_for 3 setting_is video.crt_filter '"crt"' || fail "Gráficos: the preset was not written"
wait_for 3 setting_is video.supersampling 1 || fail "Gráficos: supersampling"
leave

# Pantalla: the mode combo opened with Space, its second item chosen with Down and Space
open_section 1
first_control 1
press Down
press space
press Down
shot screen-combo
press space
wait_for 3 setting_is video.fullscreen 1 || fail "Pantalla: the mode was not written"
leave

# Audio: Right from the row crosses to the quality check beside it
open_section 2
press Right
shot audio
press space
wait_for 3 setting_is audio.spu_hq true || fail "Audio: the quality was not written"
leave

# Controles: End goes to the pane's last control (the restore button), Up to the table's last keyboard
# cell, whose capture takes the next key pressed
cp "$build/keybinds.ini" "$work/keybinds.before" 2>/dev/null || : >"$work/keybinds.before"
open_section 3
first_control 3
press End
press Up
shot controls
press space
sleep 0.5  # the capture waits for Space to be let go before it takes a key
shot controls-capture
press g
shot controls-captured
bound_to_g() {  # a key of player1 that was not G before is G now
    /usr/bin/python3 - "$work/keybinds.before" "$build/keybinds.ini" <<'PY'
import configparser, sys
before, after = configparser.ConfigParser(), configparser.ConfigParser()
before.read(sys.argv[1], encoding="utf-8")
after.read(sys.argv[2], encoding="utf-8")
old = before["player1"] if before.has_section("player1") else {}
changed = [k for k, v in after["player1"].items() if old.get(k) != v and v == "G"] if after.has_section("player1") else []
sys.exit(0 if changed else 1)
PY
}
wait_for 3 bound_to_g || fail "Controles: no key bound to G: $(cat "$build/keybinds.ini")"
leave

# Mouse: three sliders down, the invert check
open_section 4
first_control 4
press Down 4
shot mouse
press space
[ "$(toml "$game/game.toml" controller.mouse_camera.invert_y)" = true ] ||
    fail "Mouse: invert_y was not written"
leave

# Comodidad: Right from the row to the rewind check beside it, Space, and Left back to the rows (the
# check faces the Comodidad and Partidas rows)
open_section 5
press Right
press space
wait_for 3 setting_is video.rewind true || fail "Comodidad: rewind was not written"
press Left
shot comfort-back
framed comfort-back 28 250 230 290 || fail "Left did not cross back to the section rows"
leave

# Partidas: from the Controles row across to the folder buttons, down to the quick save's Borrar,
# which asks first and deletes on the second Space
open_section 6
press Up 3
press Right
press Down
shot saves
press space
[ -e "$game/saves/state_vm2_slot0.pst" ] || fail "Partidas: deleted on the first Space"
shot saves-asks
press space
wait_for 3 test ! -e "$game/saves/state_vm2_slot0.pst" || fail "Partidas: the quick save was not deleted"
stop

echo "launcher keyboard: all checks passed"
