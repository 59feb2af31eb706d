#!/usr/bin/env bash
# The saves section end to end under Xvfb, black-box: the saves folder made and opened through a fake
# xdg-open; Actualizar; the import chooser through a fake zenity (its filters in both cases, a cancel,
# no chooser program at all); an import from a fixture card read back from the game's card (directory
# frames, checksums, blocks) with the old card kept in "respaldos"; a quick save deleted in two steps
# leaves the disk and the grid; the section in English.
# Arguments: <quillfer-analyze> <launcher> <fixtures folder>. LAUNCHER_SHOTS=<folder> keeps screenshots.
set -euo pipefail
. "$(dirname "$0")/launcher_harness.sh"

# The repository's collection, with the first game installed (a build marker and its program) and
# owning the serial of the fixture card's save ALPHA; no VERSION, so no release check goes out.
repo=$work/repo
make_repo "$repo"
mkdir -p "$repo/games/vm1/build-release"
sed -i 's/"VXMR-10001"/"SLUS-01234"/' "$repo/collection.toml"
grep -q '"SLUS-01234"' "$repo/collection.toml" || fail "collection copy"
echo vexmoor >"$repo/games/vm1/build-release/quillfer_exe_name-psx-runtime.txt"
printf '#!/bin/sh\n' >"$repo/games/vm1/build-release/vexmoor"
chmod +x "$repo/games/vm1/build-release/vexmoor"
saves=$repo/games/vm1/saves

# The harness's chooser, replaced: this one logs one argument a line and prints the path in
# $FAKE_LOG/pick, or cancels when there is none.
cat >"$work/fakebin/zenity" <<'FAKE'
#!/bin/sh
printf '%s\n' "$@" >>"$FAKE_LOG/zenity.log"
[ -f "$FAKE_LOG/pick" ] && cat "$FAKE_LOG/pick"
: >"$FAKE_LOG/zenity.done"
[ -f "$FAKE_LOG/pick" ]
FAKE

scroll_to_end() {  # the content pane, scrolled by the wheel as far as it goes
    point 700 400
    send click --repeat 20 --delay 20 5
    settle
}
# A click on "Importar partidas...": the chooser runs on the launcher's own thread; waits until it ended
# and the launcher went still with what it handed over.
choose() {  # <x> <y>
    rm -f "$work/zenity.done"
    click "$1" "$2"
    wait_for 10 test -e "$work/zenity.done" || fail "the chooser did not run"
    settle
}
# How far red stands above green at the reddest pixel in a w x h box at x, y of a screenshot.
reddish_at() {  # <png> <x> <y> <w> <h>
    /usr/bin/convert "$1" -crop "$4x$5+$2+$3" -depth 8 txt:- |
        awk -F'[(),]' 'NR > 1 { if ($3 - $4 > max) max = $3 - $4 } END { print max + 0 }'
}
partidas_x=293
partidas_y=553

# 1. a game that never saved: both cards empty, no quick saves; the folder is made, then opened
start "$repo/bin/launcher"
click $partidas_x $partidas_y
shot empty-es
[ ! -e "$saves" ] || fail "the saves folder exists before it is asked for"
click 392 407
[ -d "$saves" ] || fail "Abrir carpeta de partidas did not make the saves folder"
[ "$(cat "$work/xdg-open.log")" = "$saves" ] || fail "opened: $(cat "$work/xdg-open.log")"

# 2. Actualizar reads the cards again: a blank card 1 appears
cp "$fixtures/cards/blank.mcd" "$saves/card1.mcd"
click 538 407
shot refreshed-es

# 3. the chooser: card files in both cases and every file; a cancel changes nothing
choose 666 434
expected_filters="--file-selection
--file-filter=Memory cards y partidas de PS1 | *.mcd *.MCD *.mcr *.MCR *.mc *.MC *.srm *.SRM *.ps *.PS *.ddf *.DDF *.gme *.GME *.vgs *.VGS *.mem *.MEM *.mcs *.MCS *.psv *.PSV *.bin *.BIN
--file-filter=Todos los archivos | *"
[ "$(cat "$work/zenity.log")" = "$expected_filters" ] || fail "chooser arguments: $(cat "$work/zenity.log")"
shot cancelled-es
cmp -s "$saves/card1.mcd" "$fixtures/cards/blank.mcd" || fail "a cancelled chooser changed the card"
[ ! -e "$saves/respaldos" ] || fail "a cancelled chooser made a backup"

# 4. a fixture card picked: its saves listed, the game's own one marked; imported into card 1
printf '%s\n' "$fixtures/cards/raw.mcd" >"$work/pick"
choose 666 434
shot import-panel-es
scroll_to_end
shot import-panel-end-es
click 373 480
shot imported-es
rm "$work/pick"

backups=$(ls "$saves/respaldos")
[ "$(echo "$backups" | wc -l)" = 1 ] || fail "backups: $backups"
cmp -s "$saves/respaldos/$backups" "$fixtures/cards/blank.mcd" || fail "the backup is not the card before"
card=$saves/card1.mcd
[ "$(stat -c %s "$card")" = 131072 ] || fail "card size"
[ -z "$(find "$saves" -maxdepth 1 -name '*.tmp')" ] || fail "temporary file left: $(ls "$saves")"
# ALPHA (2 blocks) takes the first free frames, 1 and 2: first block (size 16384, link to block 2), last
name_hex=$(printf 'BESLUS-01234ALPHA' | xxd -p)
frame1=$(xxd -s 128 -l 30 -p "$card" | tr -d '\n')
[ "$frame1" = "51000000004000000100${name_hex}000000" ] || fail "frame 1: $frame1"
frame2=$(xxd -s 256 -l 10 -p "$card")
[ "$frame2" = "5300000000000000ffff" ] || fail "frame 2: $frame2"
for f in $(seq 3 15); do
    [ "$(xxd -s $((f * 128)) -l 1 -p "$card")" = a0 ] || fail "frame $f is not free"
done
cmp -s -i 8192:16384 -n 16384 "$card" "$fixtures/cards/raw.mcd" || fail "blocks 1-2 are not ALPHA's blocks"
cmp -s -i 24576:24576 "$card" "$fixtures/cards/blank.mcd" || fail "blocks 3-15 changed"
# byte 127 of each of the 16 directory frames is the XOR of its bytes 0-126
frame=0
while read -r hex; do
    sum=0
    for ((i = 0; i < 254; i += 2)); do sum=$((sum ^ 16#${hex:i:2})); done
    [ $sum = $((16#${hex:254:2})) ] || fail "checksum of frame $frame"
    frame=$((frame + 1))
done < <(xxd -p -c 128 -l 2048 "$card")
[ $frame = 16 ] || fail "read $frame frames"
[ ! -e "$saves/card2.mcd" ] || fail "card 2 was written"

# 5. quick saves: slot 1 without a picture, slot 2 with one; the page reads them when it opens again
printf 'state' >"$saves/state_vm1_slot0.pst"
printf 'state' >"$saves/state_vm1_slot1.pst"
cp "$fixtures/savestates/rose.thumb" "$saves/state_vm1_slot1.thumb"
press Escape
click $partidas_x $partidas_y
scroll_to_end
shot grid-es
thumb_box="472 455 160 120"
[ "$(reddish_at "$work/grid-es.png" $thumb_box)" -gt 120 ] || fail "no picture in the second cell"
[ "$(reddish_at "$work/grid-es.png" 302 455 160 120)" -lt 40 ] || fail "a picture in the first cell"

# 6. delete: "Borrar" asks, on another cell the question moves there, the second click deletes
click 335 647
click 505 647
shot delete-asks-es
[ -e "$saves/state_vm1_slot0.pst" ] && [ -e "$saves/state_vm1_slot1.pst" ] || fail "deleted on the first click"
click 500 647
shot deleted-es
[ ! -e "$saves/state_vm1_slot1.pst" ] || fail "the state was not deleted"
[ ! -e "$saves/state_vm1_slot1.thumb" ] || fail "the picture was not deleted"
[ -e "$saves/state_vm1_slot0.pst" ] || fail "the other state was deleted"
[ "$(reddish_at "$work/deleted-es.png" $thumb_box)" -lt 40 ] || fail "the deleted state is still in the grid"
stop

# 7. English: the section, the chooser's filter names and the import panel
rm -f "$work/zenity.log"
printf '%s\n' "$fixtures/cards/raw.mcd" >"$work/pick"
start "$repo/bin/launcher" LANG=en_US.UTF-8
click $partidas_x $partidas_y
shot saves-en
choose 597 434
shot import-panel-en
grep -qx -- "--file-filter=PS1 memory cards and saves | \*.mcd \*.MCD.*" "$work/zenity.log" ||
    fail "English chooser: $(cat "$work/zenity.log")"
grep -qx -- "--file-filter=All files | \*" "$work/zenity.log" || fail "English chooser: $(cat "$work/zenity.log")"
stop

# 8. no chooser program at all: the click hands over nothing and the launcher goes on
mkdir -p "$work/nozenity"
cp "$work/fakebin/xdg-open" "$work/nozenity/"
rm -f "$work/zenity.log"
cp "$saves/card1.mcd" "$work/card1.before"
start "$repo/bin/launcher" PATH="$work/nozenity"
click $partidas_x $partidas_y
click 666 434
shot no-chooser-es
[ ! -e "$work/zenity.log" ] || fail "a chooser ran"
cmp -s "$saves/card1.mcd" "$work/card1.before" || fail "the card changed"
kill -0 "$pid" || fail "the launcher ended"
stop
passed "launcher saves"
