#!/usr/bin/env bash
# Keyboard-only play on the other screens under Xvfb, black-box:
#   1. the crash screen's arrows go among its three buttons; back on the library, the card's JUGAR
#   2. an install started by Space ends with the frame on the view's JUGAR, then on the card's
#   3. a window too low for any card still lets Up and Down reach the bottom bar and the header
# Arguments: <quillfer-analyze> <launcher> <fixtures folder>. LAUNCHER_SHOTS=<folder> keeps screenshots.
set -euo pipefail
. "$(dirname "$0")/launcher_keyboard_common.sh"

# ---- 1. the crash screen: the first Down frames "Copiar reporte", Left and Right go along the buttons'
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

# ---- 2. an install started with Space on INSTALAR: once it is done the frame is on the view's JUGAR;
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

# ---- 3. a window too low for the cards (1180 x 200; no window manager keeps it at its least size):
# the keys still reach the bottom bar (at y = 108 to 152) and the header's language list (at y = 22 to
# 54; the box leaves out the check below it, whose mark is green too)
start "$repo/bin/launcher"
resize 1180 200
press Down 3
shot no-cards-down
framed no-cards-down 20 100 1140 60 || fail "with no card drawn, Down did not reach the bottom bar"
press Up 3
shot no-cards-up
framed no-cards-up 900 14 270 47 || fail "with no card drawn, Up did not reach the header"
stop

passed "launcher keyboard, other screens"
