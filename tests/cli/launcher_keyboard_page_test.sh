#!/usr/bin/env bash
# Keyboard-only play on a game page under Xvfb, black-box: Right from a section row goes to the first
# control of the content pane, Enter on a row chooses it as Space does, Up on the first row stays there,
# and Left from a control with nothing left of it goes back to the section's row: one setting changed
# in each of the seven sections, read back from the files the launcher writes (Python's tomllib and
# configparser), a key binding captured, and Actualizar lists a quick save added while the page is
# open. Escape puts the frame back on the card's JUGAR.
# Arguments: <quillfer-analyze> <launcher> <fixtures folder>. LAUNCHER_SHOTS=<folder> keeps screenshots.
set -euo pipefail
. "$(dirname "$0")/launcher_keyboard_common.sh"

# The second game, played last, is selected at start.
printf 'vm2.last_played = %s\n' "$(date +%s)" >"$repo/bin/collection_state.ini"

# The game page of the second game, one section at a time: the page opens with the keys on the section
# rows; Right from a row crosses to the pane's first control, the share check
start "$repo/bin/launcher"
press Down
game=$repo/games/vm2
build=$game/build-release
# The side panel's section rows at 1180 x 700: 40 apart from y = 256, the keyboard frame around row i
# from 256 + 40 i to 295 + 40 i; the current row has a bar in the page's blue at its left edge.
row_framed() {  # <shot> <section>
    framed "$1" 28 $((256 + 40 * $2)) 230 39
}
current_row() {  # <shot> <section>
    [ "$(/usr/bin/convert "$work/$1.png" -crop "12x20+36+$((266 + 40 * $2))" +repage -fuzz 12% \
        -fill white -opaque 'rgb(80,190,235)' -fill black +opaque white -format '%[fx:round(mean*w*h)]' info:)" -gt 30 ]
}
open_section() {  # <section 0..6> <space or Return>: from the library, Configurar, then the section's row
    press Left
    press Right
    press Down
    press space
    press Down "$1"
    press "$2"
    shot "open-$1"
    current_row "open-$1" "$1" || fail "$2 on the row of section $1 did not choose it"
    row_framed "open-$1" "$1" || fail "the keyboard frame left the row of section $1"
}
leave() {
    press Escape
}

# Gráficos: Up on the first row stays in the side panel; Right from the row to the share check, then
# the faithful preset
open_section 0 space
press Up
shot graphics-up
row_framed graphics-up 0 || fail "Up on the Gráficos row left the side panel's first row"
press Right
shot graphics-right
framed graphics-right 545 170 130 52 || fail "Right from the Gráficos row did not frame the pane's first control"
press Down
shot graphics
press space
wait_for 3 setting_is video.crt_filter '"crt"' || fail "Gráficos: the preset was not written"
wait_for 3 setting_is video.supersampling 1 || fail "Gráficos: supersampling"
# Escape: the library again, the frame on the JUGAR of the card left, and the keys go on from there
leave
shot page-left
selected page-left 1 || fail "leaving the game page changed the selection"
jugar_framed page-left 1 || fail "leaving the game page with Escape did not put the frame on the card's JUGAR"
press Down
shot page-left-down
configurar_framed page-left-down 1 || fail "Down after leaving the game page did not go to the card's Configurar"
press Up

# Pantalla, chosen with Enter: the mode combo opened with Space, its second item chosen with Down and
# Space
open_section 1 Return
press Right
press Down
press space
press Down
shot screen-combo
press space
wait_for 3 setting_is video.fullscreen 1 || fail "Pantalla: the mode was not written"
leave

# Audio: Right from the row to the share check, down past the volume to the quality check
open_section 2 Return
press Right
press Down 2
shot audio
press space
wait_for 3 setting_is audio.spu_hq true || fail "Audio: the quality was not written"
leave

# Controles: End goes to the pane's last control (the restore button), Up to the table's last keyboard
# cell, whose capture takes the next key pressed
cp "$build/keybinds.ini" "$work/keybinds.before" 2>/dev/null || : >"$work/keybinds.before"
open_section 3 space
press Right
press End
press Up
shot controls
press space  # the capture waits for Space to be let go before it takes a key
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
open_section 4 Return
press Right
press Down 4
shot mouse
press space
[ "$(toml "$game/game.toml" controller.mouse_camera.invert_y)" = true ] ||
    fail "Mouse: invert_y was not written"
leave

# Comodidad: from the share check down to rewind (past the load speed, disabled while fast loading is
# off), Space, and Left back to the Comodidad row (the check faces the Comodidad and Partidas rows)
open_section 5 space
press Right
press Down 2
press space
wait_for 3 setting_is video.rewind true || fail "Comodidad: rewind was not written"
press Left
shot comfort-back
row_framed comfort-back 5 || fail "Left from the rewind check did not go back to the Comodidad row"

# Partidas, from the Comodidad row: Right to the folder button, Right to Actualizar, which lists a quick
# save added meanwhile; down to that save's Borrar, which asks first and deletes on the second Space
press Down
press Return
press Right
printf 'state' >"$game/saves/state_vm2_slot1.pst"
press Right
shot saves-refresh
press space
press Down
shot saves
press space
[ -e "$game/saves/state_vm2_slot1.pst" ] || fail "Partidas: deleted on the first Space"
shot saves-asks
press space
wait_for 3 test ! -e "$game/saves/state_vm2_slot1.pst" ||
    fail "Partidas: the quick save added while the page was open was not listed after Actualizar, or not deleted"
[ -e "$game/saves/state_vm2_slot0.pst" ] || fail "Partidas: the other quick save was deleted"
stop

passed "launcher keyboard, game page"
