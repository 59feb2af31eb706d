#!/usr/bin/env bash
# Keyboard-only play under Xvfb, black-box, every key tapped (pressed and let go; the launcher takes the
# two in separate frames), each step waiting for the launcher to go still:
#   1. on the library the first Down shows the keyboard frame on the selected card's JUGAR; Left/Right
#      take the frame and the selection to the next card's JUGAR; Down goes to that card's Configurar
#      row, then to the bottom bar, and Up from there back to the selected card's Configurar, never to
#      another card; Right and Left go along the cards' Configurar/Partidas rows, selecting the card
#      they reach; Enter then starts the framed card's game, and so does Space on the JUGAR the frame
#      sits on. A Space held while a game ends neither starts it again nor moves the frame, during the
#      keys' pause after the run or after it; a game started from the bottom bar brings the frame back
#      to the card's JUGAR.
#   2. on the game page Right from a section row goes to the first control of the content pane, Enter
#      on a row chooses it as Space does, Up on the first row stays there, and Left from a control with
#      nothing left of it goes back to the section's row: one setting changed in each of the seven
#      sections, read back from the files the launcher writes (Python's tomllib and configparser), a
#      key binding captured, and Actualizar lists a quick save added while the page is open. Escape puts
#      the frame back on the card's JUGAR.
#   3. the crash screen's arrows go among its three buttons; back on the library, the card's JUGAR
#   4. an install started by Space ends with the frame on the view's JUGAR, then on the card's
#   5. a window too low for any card still lets Up and Down reach the bottom bar and the header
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

runs() {  # <game>: how many times its fake program ran
    grep -c '^cwd=' "$repo/games/$1/build-release/fake_game.record" 2>/dev/null || true
}
shown() {
    local info
    info=$(xwininfo -id "$wid")
    [[ $info == *"Map State: IsViewable"* ]]
}
played() {  # <game>: its fake program ran, the window is back, and the keys' pause after the run is over
    wait_for 10 test -s "$repo/games/$1/build-release/fake_game.record" || return 1
    wait_for 20 shown || return 1
    settle 5
}
# Where the keyboard frame is: its green in a box of a screenshot, each box around one control's frame
# only (a frame is some hundred pixels; the next control's frame starts a few pixels outside the box).
framed() {  # <shot> <x> <y> <w> <h>
    [ "$(nav_green_at "$work/$1.png" "$2" "$3" "$4" "$5")" -gt 150 ]
}
# Cards at 1180 x 700: from x = 28, (1124 - 36) / 3 wide and 18 apart, from y = 104 to 592. The frame
# around JUGAR spans y = 475 to 524, around the Configurar/Partidas row 529 to 578, around the bottom
# bar's first button 605 to 643.
card_x() { echo $((28 + $1 * 1088 / 3 + $1 * 18)); }
jugar_framed() {  # <shot> <card>
    framed "$1" $(($(card_x "$2") + 8)) 470 345 57
}
card_row_framed() {  # <shot> <card>
    framed "$1" $(($(card_x "$2") + 8)) 527 345 57
}
# Configurar's frame spans x = 14 to 180 within the card, Partidas' 182 to 349
configurar_framed() {  # <shot> <card>
    framed "$1" $(($(card_x "$2") + 8)) 527 170 57 && ! partidas_framed "$1" "$2"
}
partidas_framed() {  # <shot> <card>
    framed "$1" $(($(card_x "$2") + 184)) 527 170 57
}
bottom_bar_framed() {  # <shot>
    framed "$1" 20 590 1140 70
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
start "$repo/bin/launcher"
press Down
shot first-down
selected first-down 0 || fail "the first Down changed the selection"
jugar_framed first-down 0 || fail "the first Down did not show the keyboard frame on the selected card's JUGAR"
press Right
shot right
selected right 1 || fail "Right did not select the second card"
jugar_framed right 1 || fail "Right did not take the keyboard frame to the second card's JUGAR"
# Down twice: the same card's Configurar row, then the bottom bar; the selection stays
press Down
shot down-row
card_row_framed down-row 1 || fail "Down from JUGAR did not go to the same card's Configurar row"
selected down-row 1 || fail "Down from JUGAR changed the selection"
press Down
shot down-bar
bottom_bar_framed down-bar || fail "Down from the card's row did not go to the bottom bar"
selected down-bar 1 || fail "Down from the card's row changed the selection"
# Up from the bottom bar goes back to the selected card's Configurar, not to the card above the bar
press Up
shot up
selected up 1 || fail "Up from the bottom bar changed the selection"
configurar_framed up 1 || fail "Up from the bottom bar did not go back to the selected card's Configurar"
# Right and Left along the cards' Configurar/Partidas rows, selecting the card the frame reaches
along_row() {  # <key> <shot> <card> <configurar or partidas>
    press "$1"
    shot "$2"
    selected "$2" "$3" || fail "$1 on a card's row did not select card $3"
    "$4_framed" "$2" "$3" || fail "$1 on a card's row did not frame card $3's ${4^}"
}
along_row Right row-right 1 partidas
along_row Right row-right-next 2 configurar
along_row Left row-left-back 1 partidas
along_row Left row-left 1 configurar
along_row Left row-left-previous 0 partidas
press Up
shot up-first
jugar_framed up-first 0 || fail "Up from the first card's row did not go to its JUGAR"
press Return
played vm1 || fail "Enter did not start the framed and selected first card"
[ ! -e "$repo/games/vm2/build-release/fake_game.record" ] || fail "Enter started the second card"
press Right
shot right-after-run
selected right-after-run 1 || fail "Right after a run did not select the second card"
jugar_framed right-after-run 1 || fail "Right after a run did not frame the second card's JUGAR"

# Space on the framed JUGAR starts the second card's game; Space is then held (a press repeated, as a
# held key repeats) from while the game runs until well after the window is back, and let go
echo "SLEEP=3" >"$repo/games/vm2/build-release/fake_game.conf"
xdotool keydown --window "$wid" space keyup --window "$wid" space
wait_for 10 test -s "$repo/games/vm2/build-release/fake_game.record" || fail "Space on the framed JUGAR did not start the second card"
xdotool keydown --window "$wid" space
for _ in $(seq 1 100); do
    xdotool keydown --window "$wid" space
    shown && break
    sleep 0.05
done
for _ in $(seq 1 30); do
    xdotool keydown --window "$wid" space
    sleep 0.05
done
xdotool keyup --window "$wid" space
played vm2 || fail "the window did not come back after the second card's game"
[ "$(runs vm2)" = 1 ] || fail "a Space held as the game ended started it again ($(runs vm2) runs)"
shot after-held-space
jugar_framed after-held-space 1 || fail "a Space held as the game ended moved the keyboard frame"
# Enter with the frame on the bottom bar plays the selected card; back from the game, the frame is on
# that card's JUGAR again
rm "$repo/games/vm2/build-release/fake_game.conf"
press Down 2
press Return
played vm2 || fail "Enter with the frame on the bottom bar did not start the selected card"
shot after-run-from-bar
jugar_framed after-run-from-bar 1 || fail "back from a game, the keyboard frame is not on the card's JUGAR"
stop

# ---- 2. the game page of the second game (played last, so selected at start), one section at a time:
# the page opens with the keys on the section rows; Right from a row crosses to the pane's first
# control, the share check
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

# ---- 3. the crash screen: the first Down frames "Copiar reporte", Left and Right go along the buttons'
# row; back on the library the frame is on the selected card's JUGAR. The buttons' row at 1180 x 700:
# from y = 598 to 642; "Copiar reporte" from x = 58 to 278, "Abrir carpeta" 288 to 488, "Volver a la
# biblioteca" 498 to 758, each framed 4 pixels outside.
button_framed() {  # <shot> <x> <w>: a button of the row at 1180 x 700, x to x + w
    framed "$1" $(($2 - 2)) 588 $(($3 + 4)) 64
}
crash_button() {  # <shot> <0..2>: that button is framed, the other two are not
    local xs=(58 288 498) ws=(220 200 260) k
    for k in 0 1 2; do
        if [ "$k" = "$2" ]; then
            button_framed "$1" "${xs[k]}" "${ws[k]}" || return 1
        else
            ! button_framed "$1" "${xs[k]}" "${ws[k]}" || return 1
        fi
    done
}
for g in vm1 vm2 vm3; do
    echo "EXIT=3" >"$repo/games/$g/build-release/fake_game.conf"
    rm -f "$repo/games/$g/build-release/fake_game.record"
done
start "$repo/bin/launcher"
press Down
shot crash-card
card=$(glowing crash-card)
[ -n "$card" ] || fail "no card selected"
press Return
played "vm$((card + 1))" || fail "Enter did not start the selected card's game"
shot crash
press Down
shot crash-down
crash_button crash-down 0 || fail "the first Down on the crash screen did not frame Copiar reporte"
crash_keys=(Right Right Right Left Down Up Left Left Right Right)
crash_at=(1 2 2 1 1 1 0 0 1 2)
for k in "${!crash_keys[@]}"; do
    press "${crash_keys[k]}"
    shot "crash-$k"
    crash_button "crash-$k" "${crash_at[k]}" ||
        fail "key $k (${crash_keys[*]:0:k+1}) on the crash screen did not frame button ${crash_at[k]}"
done
press space
shot crash-back
selected crash-back "$card" || fail "back from the crash screen, the selection changed"
jugar_framed crash-back "$card" || fail "back from the crash screen, the frame is not on the card's JUGAR"
stop

# ---- 4. an install started with Space on INSTALAR: once it is done the frame is on the view's JUGAR;
# back on the library (Right, Space on "Volver a la biblioteca") on the card's JUGAR
fake_install_tools "$repo"
rm -r "$repo/games/vm3/build-release"
start "$repo/bin/launcher"
press Down
shot install-start
card=$(glowing install-start)
[ -n "$card" ] || fail "no card selected"
press Right $(((5 - card) % 3))
shot install-card
jugar_framed install-card 2 || fail "Right did not frame the third card's INSTALAR"
press space
built() {
    grep -qs '"rebuild"' "$work/framework.record"
}
wait_for 30 built || fail "the install did not reach the rebuild: $(cat "$work/framework.record" 2>/dev/null)"
settle
shot install-done
button_framed install-done 58 240 || fail "after the install the frame is not on the view's JUGAR"
press Right
press space
shot install-back
selected install-back 2 || fail "back from the install, the selection changed"
jugar_framed install-back 2 || fail "back from the install, the frame is not on the card's JUGAR"
stop

# ---- 5. a window too low for the cards (1180 x 200; no window manager keeps it at its least size):
# the keys still reach the bottom bar (at y = 108 to 152) and the header's language list (at y = 22 to
# 54; the box leaves out the check below it, whose mark is green too)
start "$repo/bin/launcher"
send windowsize "$wid" 1180 200
settle
press Down 3
shot no-cards-down
framed no-cards-down 20 100 1140 60 || fail "with no card drawn, Down did not reach the bottom bar"
press Up 3
shot no-cards-up
framed no-cards-up 900 14 270 47 || fail "with no card drawn, Up did not reach the header"
stop

echo "launcher keyboard: all checks passed"
