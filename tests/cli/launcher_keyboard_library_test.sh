#!/usr/bin/env bash
# Keyboard-only play on the library under Xvfb, black-box: the first Down shows the keyboard frame on
# the selected card's JUGAR; Left/Right take the frame and the selection to the next card's JUGAR; Down
# goes to that card's Configurar row, then to the bottom bar, and Up from there back to the selected
# card's Configurar, never to another card; Right and Left go along the cards' Configurar/Partidas rows,
# selecting the card they reach; Enter then starts the framed card's game, and so does Space on the
# JUGAR the frame sits on. A Space held while a game ends neither starts it again nor moves the frame,
# during the keys' pause after the run or after it; a game started from the bottom bar brings the frame
# back to the card's JUGAR.
# Arguments: <quillfer-analyze> <launcher> <fixtures folder>. LAUNCHER_SHOTS=<folder> keeps screenshots.
set -euo pipefail
. "$(dirname "$0")/launcher_keyboard_common.sh"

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

# Space on the framed JUGAR starts the second card's game; Space is then held from while the game runs
# until a second and a half after the window is back (the X server repeats it into the focused window,
# 25 times a second, as a player's held key), and let go
echo "SLEEP=3" >"$repo/games/vm2/build-release/fake_game.conf"
tap space
wait_for 10 test -s "$repo/games/vm2/build-release/fake_game.record" || fail "Space on the framed JUGAR did not start the second card"
key_down space
wait_for 20 shown || fail "the window did not come back after the second card's game"
focus
pause 1.5
key_up space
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

passed "launcher keyboard, library"
