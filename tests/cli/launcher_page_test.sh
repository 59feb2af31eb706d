#!/usr/bin/env bash
# The game page under Xvfb, black-box: one change per section made with the mouse and keys, read back
# with Python's tomllib from every build folder's files; with the share flags on every installed game
# gets it (the mouse settings only the games with a mouse camera, widescreen only the open game), with a
# flag off only the open game; a game that is not built is never touched; the toast is shown; Escape
# and "<  Biblioteca" lead back to the library.
# Arguments: <quillfer-analyze> <launcher> <fixtures folder>. LAUNCHER_SHOTS=<folder> keeps screenshots.
set -euo pipefail
. "$(dirname "$0")/launcher_harness.sh"

# Four games: vm1 and vm2 built in both build folders with a mouse camera, vm1 also with its widescreen
# package; vm3 built once without a mouse camera; vm4 listed but not built.
repo=$work/repo
mkdir -p "$repo/bin"
cp "$launcher" "$repo/bin/"
cp -r "$(dirname "$launcher")/fonts" "$(dirname "$launcher")/res" "$repo/bin/"
{
    echo '[collection]'
    echo 'name = "Vexmoor Ashcrown"'
    for n in 1 2 3 4; do
        printf '\n[[game]]\nid = "vm%s"\ntitle = "Vexmoor %s"\nregion = "NTSC-U"\nyear = 199%s\n' "$n" "$n" "$n"
        printf 'project_dir = "games/vm%s"\ndiscs = ["VXMR-%s0001"]\n' "$n" "$n"
    done
} >"$repo/collection.toml"
build() {  # <game> <build folder>
    mkdir -p "$repo/games/$1/$2"
    echo vexmoor >"$repo/games/$1/$2/quillfer_exe_name-psx-runtime.txt"
    : >"$repo/games/$1/$2/vexmoor"
}
for g in vm1 vm2; do
    build $g build-release
    build $g build-debugtools
    printf '[game]\nid = "%s"\n\n[controller.mouse_camera]\nenabled = true\n' $g >"$repo/games/$g/game.toml"
done
build vm3 build-release
printf '[game]\nid = "vm3"\n' >"$repo/games/vm3/game.toml"
mkdir -p "$repo/games/vm1/mods/preloaded/packages/vm1.presentation.widescreen" "$repo/games/vm4"
printf '[game]\nid = "vm4"\n' >"$repo/games/vm4/game.toml"
(cd "$repo/games/vm4" && find . | sort >"$work/vm4.before")
cp "$repo/games/vm3/game.toml" "$work/vm3-game.toml"

# every build folder of the games named: <relative file> <table.key> <expected> <game>...
expect_in() {
    local file=$1 key=$2 want=$3
    shift 3
    for g in "$@"; do
        for dir in "$repo/games/$g"/build-*; do
            local got
            got=$(toml "$dir/$file" "$key")
            [ "$got" = "$want" ] || fail "$g/${dir##*/}/$file $key = $got, expected $want"
        done
    done
}
# The toast's corner differs from the same corner before the change.
toast_differs() {  # <before> <after>: screenshot names
    local diff
    diff=$(compare -metric AE -crop 500x70+680+610 "$work/$1.png" "$work/$2.png" null: 2>&1 || true)
    [ "${diff%% *}" -gt 500 ] 2>/dev/null
}
# A click whose write shows the toast: screenshots until it shows (it fades after 2.5 s), then the
# frames until the window is still.
click_for_toast() {  # <x> <y> <before shot> <after shot>
    click_at "$1" "$2"
    for _ in $(seq 1 50); do
        shot "$4"
        toast_differs "$3" "$4" && { settle; return 0; }
        pause 0.05
    done
    fail "no toast between $3 and $4"
}

# cards: 4 of (1124 - 54) / 4 = 267 wide, 18 apart from x = 28; "Configurar" is the left half button
configure() {  # <card 0..3>
    click $((28 + $1 * 285 + 70)) 553
}
row() {  # <section 0..6>: its row in the side panel
    click 100 $((276 + $1 * 40))
}

# The side panel's row of each section: rows are 40 apart from y = 276; a section whose screen is not
# built has no row, so the rows after it move up. "Mouse" is told from "Controles" by its heading's width.
heading_width() {  # <shot>
    convert "$work/$1.png" -crop 320x40+300+120 +repage -fuzz 25% -trim -format '%w' info:
}
state=$repo/bin/collection_state.ini
start "$repo/bin/launcher"
configure 0
shot page-graphics
row 3
shot row3
mouse_row=3
[ "$(heading_width row3)" -gt 72 ] && mouse_row=4
comfort_row=$((mouse_row + 1))

# 1. Gráficos, shared: the faithful preset reaches every built game at once
row 0
shot before-preset
click_for_toast 630 344 before-preset preset
expect_in settings.toml video.supersampling 1 vm1 vm2 vm3
expect_in settings.toml video.crt_filter '"crt"' vm1 vm2 vm3
expect_in settings.toml video.scanlines true vm1 vm2 vm3
expect_in settings.toml video.renderer '"opengl"' vm1 vm2 vm3

# 2. Pantalla, shared: the mode combo; the widescreen check only for the open game
row 1
click 730 344
click 630 405
expect_in settings.toml video.fullscreen 1 vm1 vm2 vm3
expect_in settings.toml video.supersampling 1 vm1 vm2 vm3
shot before-wide
click_for_toast 578 555 before-wide wide
expect_in mods/state.toml 'mods.features' missing vm2 vm3
grep -q 'vm1.presentation.widescreen' "$repo/games/vm1/build-release/mods/state.toml" ||
    fail "widescreen not written: $(cat "$repo/games/vm1/build-release/mods/state.toml")"
cmp -s "$repo/games/vm1/build-release/mods/state.toml" "$repo/games/vm1/build-debugtools/mods/state.toml" ||
    fail "widescreen written differently in the two build folders"
[ ! -e "$repo/games/vm2/build-release/mods/state.toml" ] || fail "widescreen written into vm2"

# 3. Audio: the share toggle off reaches the state file only; then the quality check is this game's
row 2
shot audio-before
cp "$repo/games/vm2/build-release/settings.toml" "$work/vm2-settings.toml"
click 578 196
grep -qx 'share.audio = 0' "$state" || fail "share flag not saved: $(cat "$state")"
cmp -s "$repo/games/vm2/build-release/settings.toml" "$work/vm2-settings.toml" || fail "toggle off wrote vm2"
click 578 337
expect_in settings.toml audio.spu_hq true vm1
expect_in settings.toml audio.spu_hq missing vm2 vm3
# the volume slider writes when released
send mousemove --window "$wid" 600 293 mousemove_relative 1 1 mousedown 1
settle
send mousemove --window "$wid" 650 293 mousemove_relative 1 1
settle
expect_in settings.toml audio.volume 100 vm1
send mouseup 1
settle
volume=$(toml "$repo/games/vm1/build-release/settings.toml" audio.volume)
[ "$volume" -ge 5 ] && [ "$volume" -le 40 ] || fail "volume after the drag: $volume"
expect_in settings.toml audio.volume "$volume" vm1
expect_in settings.toml audio.volume missing vm2 vm3
shot audio

# 4. Mouse, shared: only the games with a mouse camera, the project's game.toml included
row $mouse_row
click 578 497
shot mouse
for f in "$repo/games/vm1/game.toml" "$repo/games/vm2/game.toml"; do
    [ "$(toml "$f" controller.mouse_camera.invert_y)" = true ] || fail "invert_y not in $f: $(cat "$f")"
done
expect_in game.toml controller.mouse_camera.invert_y true vm1 vm2
expect_in game.toml controller.mouse_buttons.right '"l1"' vm1 vm2
cmp -s "$repo/games/vm3/game.toml" "$work/vm3-game.toml" || fail "vm3 has no mouse camera but was written"
[ ! -e "$repo/games/vm3/build-release/game.toml" ] || fail "vm3's build game.toml written"

# 5. Comodidad, shared: skipping videos in settings.toml and fast loading in mods/state.toml
row $comfort_row
click 578 632
shot comfort
expect_in settings.toml video.auto_skip_fmv true vm1 vm2 vm3
expect_in settings.toml video.rewind false vm1 vm2 vm3
grep -q 'fast' "$repo/games/vm3/build-release/mods/state.toml" || fail "fast loading not written into vm3"

# 6. Escape leads back; the second game's page writes its audio alone (the flag is still off)
press Escape
shot library-after-escape
configure 1
row 2
click 578 337
expect_in settings.toml audio.spu_hq true vm1 vm2
expect_in settings.toml audio.spu_hq missing vm3
# 7. "<  Biblioteca" leads back; the third game has no mouse camera: one line and nothing to change
click 1052 54
configure 2
row $mouse_row
shot no-mouse
stop

# a game that is not built is never touched
(cd "$repo/games/vm4" && find . | sort >"$work/vm4.after")
cmp -s "$work/vm4.before" "$work/vm4.after" || fail "vm4 was written: $(cat "$work/vm4.after")"

# 8. the same page in English
start "$repo/bin/launcher" LANG=en_US.UTF-8
configure 0
shot page-en
row $comfort_row
shot comfort-en
send mousemove --window "$wid" 700 400 mousemove_relative 1 1 click --repeat 12 --delay 50 5
settle
shot comfort-en-keys
row $mouse_row
send mousemove --window "$wid" 700 400 mousemove_relative 1 1 click --repeat 12 --delay 50 5
settle
shot mouse-en-buttons
click 730 413
shot mouse-en-combo
# no button on L1: the warning, and the buttons are still written; the defaults bring L1 back
click 630 527
shot mouse-en-warning
expect_in game.toml controller.mouse_buttons.right '"r1"' vm1 vm2
click 602 639
expect_in game.toml controller.mouse_buttons.right '"l1"' vm1 vm2
expect_in game.toml controller.mouse_camera.invert_y false vm1 vm2
stop

passed "launcher page"
