# Shared by the keyboard-only scripts (launcher_keyboard_*_test.sh), which take <quillfer-analyze>
# <launcher> <fixtures folder> and start with:
#     set -euo pipefail
#     . "$(dirname "$0")/launcher_keyboard_common.sh"
# Every key is tapped (pressed and let go; the launcher takes the two in separate frames), each step
# waiting for the launcher to go still. Besides the harness it gives the repository copy (every game
# built with the fake game program and its discs found, with a mouse camera and one quick save each) and
# the readings of where the keyboard frame is and which card is selected. LAUNCHER_SHOTS=<folder> keeps
# screenshots.
. "$(dirname "${BASH_SOURCE[0]}")/launcher_harness.sh"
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
    no_key_held
}
# Where the keyboard frame is: its green in a box of a screenshot, each box around one control's frame
# only (a frame is some hundred pixels; the next control's frame starts a few pixels outside the box).
framed() {  # <shot> <x> <y> <w> <h>
    [ "$(nav_green_at "$work/$1.png" "$2" "$3" "$4" "$5")" -gt 150 ]
}
# At 1180 x 700 (card_x: each card's left edge) the frame around JUGAR spans y = 475 to 524, around the
# Configurar/Partidas row 529 to 578, around the bottom bar's first button 605 to 643.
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
    /usr/bin/convert "$work/$1.png" -crop "5x40+$(($(card_x "$2") - 2))+400" -depth 8 txt:- |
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

