#!/usr/bin/env bash
# The controls section end to end under Xvfb, black-box: a key captured from the table lands as a bare
# value in keybinds.ini of every build folder of the open game and of the other installed game (the
# controls are shared by default) and of no game that is not built; Backspace unbinds ("None", the cell
# reads like the unbound L3/R3 cells); Escape writes nothing; a capture left with "<  Biblioteca" takes
# no later key; Escape half a second after a capture leaves the page. Arguments: <quillfer-analyze>
# <launcher> <fixtures folder>. LAUNCHER_SHOTS=<folder> keeps the screenshots.
set -euo pipefail
. "$(dirname "$0")/launcher_harness.sh"

# The repository's collection (without VERSION: no release check) with vm1 and vm2 built into both
# build folders and vm3 not built.
repo=$work/repo
make_repo "$repo"
folders=()
for game in vm1 vm2; do
    for dir in build-release build-debugtools; do
        mkdir -p "$repo/games/$game/$dir"
        echo vexmoor >"$repo/games/$game/$dir/quillfer_exe_name-psx-runtime.txt"
        folders+=("$repo/games/$game/$dir")
    done
    printf '#!/bin/sh\n' >"$repo/games/$game/build-release/vexmoor"
    chmod +x "$repo/games/$game/build-release/vexmoor"
done
mkdir -p "$repo/games/vm3/build-release"

# The value of [player1] <key> in a keybinds.ini.
bound() {  # <folder> <key>
    ini "$1/keybinds.ini" player1 "$2"
}
expect_everywhere() {  # <key> <value>
    local folder
    for folder in "${folders[@]}"; do
        [ "$(bound "$folder" "$1")" = "$2" ] || fail "$folder/keybinds.ini: $1 = $(bound "$folder" "$1"), not $2"
    done
    [ ! -e "$repo/games/vm3/build-release/keybinds.ini" ] || fail "a game that is not built was written"
}
times() {  # the write times of every bindings file
    local folder
    for folder in "${folders[@]}"; do stat -c '%n %y' "$folder/keybinds.ini" "$folder/input.ini"; done
}

# Layout at 1180 x 700: the first card's "Configurar", the side panel's "Controles"; scrolled to the
# bottom, the table's keyboard cell of "Girar a la derecha" (row "right") and of "Sin uso" R3.
open_controls() {
    click 124 553
    click 99 396
    point 700 500
    send click --repeat 20 --delay 20 5
    settle
}
right_cell=(797 141)
r3_cell_y=511
away=(500 30)

start "$repo/bin/launcher"
open_controls
shot controls-es-bottom

# 1. a key: the cell, then G
click "${right_cell[@]}"
shot capture-waiting
press g
expect_everywhere right G
point "${away[@]}"
shot captured-g

# 2. Backspace unbinds; the cell then reads like R3's unbound cell
click "${right_cell[@]}"
press BackSpace
expect_everywhere right None
point "${away[@]}"
shot unbound
crop() { /usr/bin/convert "$work/unbound.png" -crop "180x24+707+$(($1 - 12))" +repage "$work/$2.png"; }
crop "${right_cell[1]}" right-cell
crop "$r3_cell_y" r3-cell
diff_pixels=$(/usr/bin/compare -metric AE "$work/right-cell.png" "$work/r3-cell.png" null: 2>&1) || true
[ "$diff_pixels" = 0 ] || fail "the unbound cell differs from the Sin asignar cell in $diff_pixels pixels"

# 3. Escape: nothing written, the page stays (a key right after still binds)
before=$(times)
sleep 1.1  # so that any write would show in the times
click "${right_cell[@]}"
press Escape
[ "$(times)" = "$before" ] || fail "Escape wrote the bindings"
click "${right_cell[@]}"
press h
expect_everywhere right H

# 4. a capture left through "<  Biblioteca": a later key changes no file
before=$(times)
sleep 1.1
click "${right_cell[@]}"
click 1052 54
press j
shot library-after-capture
[ "$(times)" = "$before" ] || fail "a key after leaving the page during a capture was written"
expect_everywhere right H
stop

# 5. English: the section drawn (screenshots only)
start "$repo/bin/launcher" LANG=en_US.UTF-8
click 124 553
click 99 396
point 437 398
shot controls-en-top
stop

# 6. Escape once the window is still after a capture ends leaves the page: the keys' pause after a
#    capture runs out while the window is still. The capture ends with a quick Escape (press and release
#    together, and no save notice to keep frames coming). On the library the selected first card's frame
#    is lit where the page shows its side panel.
start "$repo/bin/launcher"
open_controls
click "${right_cell[@]}"
tap Escape --delay 0
settle 5
press Escape
shot escape-after-capture
[ "$(card_red "$work/escape-after-capture.png" 0)" -gt 70 ] || fail "Escape after a capture, once the window was still, did not leave the page"
stop

passed "launcher controls"
