#!/usr/bin/env bash
# The launcher's screens at the smallest window (960 x 600) and at its first size (1180 x 700), in
# Spanish and English, under Xvfb, black-box: the crash screen of a game with a long title, the library
# with a two-disc card, a played game and a disc that does not match, and every section of the game page.
# Checked by pixels: the side panel's play button ends inside the panel; a section chosen after the
# previous one was scrolled to its bottom, and a page opened again after that, start at their headings;
# the crash screen's detail box holds three whole lines under a five-row report; the cards' play-time
# lines and the controls table read whole, with no "..." where a text was cut.
# The screenshots are what a player sees; look at them (LAUNCHER_SHOTS) after a layout change.
# Arguments: <quillfer-analyze> <launcher> <fixtures folder>. LAUNCHER_SHOTS=<folder> keeps screenshots.
set -euo pipefail
. "$(dirname "$0")/launcher_harness.sh"

# The repository's three games, all built; vm2 has both discs, vm1 and vm2 were played, vm3's disc is
# another game's, and vm3's title is a long one. vm3 crashed in its last run, a minute ago, and its
# report fills five rows.
repo=$work/repo
make_repo "$repo"
sed -i 's/^title = "Vexmoor III: Ashcrown"$/title = "Vexmoor III: Ashcrown, Edición Definitiva del Director"/' \
    "$repo/collection.toml"
for id in vm1 vm2 vm3; do
    mkdir -p "$repo/games/$id/build-release"
    printf '[game]\nid = "%s"\n' "$id" >"$repo/games/$id/game.toml"
    echo "$id" >"$repo/games/$id/build-release/quillfer_exe_name-psx-runtime.txt"
    cp "$fixtures/play/fake_game.sh" "$repo/games/$id/build-release/$id"
done
# vm2's page shows every row: the mouse camera's and the widescreen package's too
printf '\n[controller.mouse_camera]\nenabled = true\n' >>"$repo/games/vm2/game.toml"
mkdir -p "$repo/games/vm2/mods/preloaded/packages/vm2.presentation.widescreen"
printf 'GURU MEDITATION at 0x80012345\nline 2\nline 3\nline 4\nline 5\n' >"$repo/games/vm3/build-release/psx_crash.txt"
printf '{"reason": "guard", "exit_origin": "runtime", "frame": "1234", "last_func_addr": "0x80012345", "build": "release-test"}\n' \
    >"$repo/games/vm3/build-release/psx_last_run_report.json"
state=$repo/bin/collection_state.ini
cat >"$state" <<INI
vm1.disc1 = $fixtures/disc/vm1.cue
vm1.last_played = 1772740800
vm1.play_seconds = 3720
vm2.disc1 = $fixtures/disc/vm2_disc1.cue
vm2.disc2 = $fixtures/disc/vm2_disc2.cue
vm2.last_played = 1772740800
vm2.play_seconds = 45000
vm3.disc1 = $fixtures/disc/vm1.cue
vm3.last_played = $(($(date +%s) - 60))
vm3.play_seconds = 59
INI

# How many pixels of a w x h box at x, y of a screenshot are near a colour.
pixels_near() {  # <shot> <x> <y> <w> <h> <r,g,b>
    convert "$work/$1.png" -crop "$4x$5+$2+$3" +repage -fuzz 12% -fill white -opaque "rgb($6)" \
        -fill black +opaque white -format '%[fx:round(mean*w*h)]' info:
}
# The heading of the open section, in the blue of vm2's page, is at the top of the content pane.
heading_shown() {  # <shot>
    [ "$(pixels_near "$1" 300 125 250 30 80,190,235)" -gt 40 ]
}
scroll_down() {  # the content pane, as far as the wheel goes
    point $((width - 250)) $((height - 150))
    send click --repeat 25 --delay 20 5
    settle
}
# Where a text was cut, as "x,y" lines, in a w x h box at x, y of a screenshot: an ellipsis is three
# dots of at most 3 x 3 pixels 50 grey levels above the background of their row of pixels (the most
# common grey of its first 12: a card's, a table row's or the header's), on one baseline, 1 to 4 pixels
# apart, with nothing else over, under or beside them.
ellipses() {  # <shot> <x> <y> <w> <h>
    convert "$work/$1.png" -crop "$4x$5+$2+$3" +repage -colorspace gray -depth 8 txt:- |
        awk -F'[:,() ]+' -v ox="$2" -v oy="$3" '
            function root(k) {
                while (up[k] != k) k = up[k] = up[up[k]]
                return k
            }
            function join(k, j) {  # the 8-connected parts of the bright pixels
                if (!(j in up)) return
                k = root(k)
                j = root(j)
                if (k != j) up[j] = k
            }
            function take_row(  g, i, k, bg) {
                for (g in count)
                    if (bg == "" || count[g] > count[bg]) bg = g
                for (i = 0; i < cols; i++) {
                    if (grey[i] < bg + 50) continue
                    k = i "," row
                    up[k] = k
                    x[k] = i
                    y[k] = row
                    join(k, (i - 1) "," row)
                    join(k, (i - 1) "," (row - 1))
                    join(k, i "," (row - 1))
                    join(k, (i + 1) "," (row - 1))
                }
                split("", count)
                cols = 0
            }
            NR > 1 {  # row by row, left to right
                if ($2 != row && cols > 0) take_row()
                row = $2
                grey[cols++] = $3
                if (cols <= 12) count[$3]++
            }
            END {
                if (cols > 0) take_row()
                for (k in up) {
                    r = root(k)
                    size[r]++
                    if (!(r in x0) || x[k] < x0[r]) x0[r] = x[k]
                    if (!(r in x1) || x[k] > x1[r]) x1[r] = x[k]
                    if (!(r in y0) || y[k] < y0[r]) y0[r] = y[k]
                    if (!(r in y1) || y[k] > y1[r]) y1[r] = y[k]
                }
                for (r in x0)
                    if (x1[r] - x0[r] <= 2 && y1[r] - y0[r] <= 2) {
                        n++
                        left[n] = x0[r]
                        right[n] = x1[r]
                        base[n] = y1[r]
                        pixels[n] = size[r]
                    }
                for (a = 1; a <= n; a++)
                    for (b = 1; b <= n; b++)
                        if (next_dot(a, b))
                            for (c = 1; c <= n; c++)
                                if (next_dot(b, c) && alone(a, b, c) && !(a in seen)) {
                                    seen[a] = 1
                                    print ox + left[a] "," oy + base[a]
                                }
            }
            function next_dot(a, b) {
                return (base[b] - base[a]) ^ 2 <= 1 && left[b] - right[a] >= 1 && left[b] - right[a] <= 4
            }
            function alone(a, b, c,  i, j, ink) {
                for (i = left[a] - 1; i <= right[c] + 1; i++)
                    for (j = base[a] - 10; j <= base[a] + 2; j++) ink += (i "," j) in up
                return ink == pixels[a] + pixels[b] + pixels[c]
            }'
}
# The top of the controls table's header row (its background at the table's left edge), "" when the
# pane does not show it.
table_header_y() {  # <shot>
    convert "$work/$1.png" -crop "1x$((height - 104))+303+104" +repage -depth 8 txt:- |
        awk -F'[:,() ]+' 'NR > 1 && $3 == 48 && $4 == 48 && $5 == 51 && top == "" { top = $2 + 104 }
                          END { print top }'
}
# Up from the end of the controls section, a wheel step at a time, until the table's header shows with
# the rows under it.
controls_table_shot() {  # <shot>
    local top
    for _ in $(seq 1 20); do
        send click 4
        settle
        shot "$1"
        top=$(table_header_y "$1")
        [ -n "$top" ] && [ "$top" -lt $((height - 250)) ] && return 0
    done
    fail "$1: the controls table's header never came into view"
}
# No text of the box is cut; "what" names it in the failure.
read_whole() {  # <shot> <x> <y> <w> <h> <what>
    local cut
    cut=$(ellipses "$1" "$2" "$3" "$4" "$5")
    [ -z "$cut" ] || fail "$1: $6 is cut, '...' at ${cut//$'\n'/ }"
}

# Layout of a window width x height (the header and the root window's padding are the same in both):
# the cards are (width - 56 - 36) / 3 wide from x = 28, 18 apart, from y = 104 to height - 22 - 84;
# the side panel is 230 wide from x = 28, y = 104 to height - 22, and its section rows share the room
# between 157 below its top and 88 + 6 above its bottom, each row at most 40 apart.
configure() {  # <card 0..2>: its "Configurar" button
    local card=$(((width - 92) / 3))
    click $((28 + $1 * (card + 18) + 18 + (card - 46) / 4)) $((height - 106 - 40))
}
row() {  # <section 0..6>
    local pitch10=$((10 * (height - 126 - 88 - 157 - 6) / 7))
    [ "$pitch10" -gt 400 ] && pitch10=400
    click 100 $((104 + 157 + (pitch10 * $1 + (pitch10 - 100) / 2) / 10))
}

sections=(graphics screen audio controls mouse comfort saves)
for size in 960x600 1180x700; do
    width=${size%x*}
    height=${size#*x}
    for lang in es en; do
        name=$size-$lang
        sed -i '/^vm3\.crash_seen/d' "$state"
        start "$repo/bin/launcher" LANG=$([ $lang = es ] && echo es_ES.UTF-8 || echo en_US.UTF-8)
        # the window opens at 1180 x 700: asking for its own size again changes nothing to wait for
        [ "$size" = 1180x700 ] || resize "$width" "$height"
        shot "$name-crash"
        press Escape
        shot "$name-library"
        # the first two cards' texts read whole, down to their buttons; the third card's long title is
        # cut, which shows that a cut text is seen at all
        card=$(((width - 92) / 3))
        read_whole "$name-library" 28 104 $((2 * card + 18)) $((height - 328)) "a card's text"
        [ -n "$(ellipses "$name-library" $((28 + 2 * (card + 18))) 104 "$card" $((height - 328)))" ] ||
            fail "$name-library: the long title's '...' is not seen"

        configure 1
        for i in 0 1 2 3 4 5 6; do
            row $i
            shot "$name-${sections[$i]}"
            if [ "$width" = 960 ]; then  # the smallest window: the rest of the section too
                scroll_down
                shot "$name-${sections[$i]}-end"
            fi
        done
        if [ "$width" = 960 ]; then  # the controls table, from its header down, then its last rows
            row 3
            scroll_down
            controls_table_shot "$name-controls-table"
            top=$(table_header_y "$name-controls-table")
            read_whole "$name-controls-table" 300 "$top" $((width - 370)) $((height - 30 - top)) "the controls table"
            read_whole "$name-controls-end" 300 104 $((width - 370)) $((height - 134)) "the controls table"
        fi
        # the side panel's play button ends at the panel's padding, not past the panel
        jugar_bottom=$((height - 22 - 18))
        [ "$(pixels_near "$name-saves" 60 $((jugar_bottom - 8)) 150 6 16,52,70)" -gt 300 ] ||
            fail "$name: the side panel's play button does not reach its place above the panel's padding"
        [ "$(pixels_near "$name-saves" 60 $((jugar_bottom + 4)) 150 10 16,52,70)" -lt 20 ] ||
            fail "$name: the side panel's play button runs past the panel"

        # scroll: Gráficos at its bottom, then Comodidad starts at its heading; so does a page opened
        # again after Partidas was scrolled
        row 0
        scroll_down
        shot "$name-graphics-bottom"
        heading_shown "$name-graphics-bottom" && fail "$name: the wheel did not scroll Gráficos"
        row 5
        shot "$name-comfort-after-scroll"
        heading_shown "$name-comfort-after-scroll" || fail "$name: Comodidad opens scrolled"
        row 6
        scroll_down
        press Escape
        configure 1
        shot "$name-reopened"
        heading_shown "$name-reopened" || fail "$name: the page opens again scrolled"

        press Escape
        configure 2
        shot "$name-long-title-page"
        stop
    done
done

# The crash screen's detail box holds three whole lines of the crash text: three lines 27 apart less the
# spacing after the last (10), with 8 of padding above and below, at scale 1. Its border is the lowest
# two pixels of the border's colour in a column right of every text and left of the box's scroll bar.
crash_box_height() {  # <shot>: the box's height inside its border
    local w
    w=$(identify -format %w "$work/$1.png")
    convert "$work/$1.png" -crop "1x10000+$((w - 80))+0" +repage -depth 8 txt:- |
        awk -F'[:,()]' 'NR > 1 { d = ($4 - 59)^2 + ($5 - 61)^2 + ($6 - 70)^2; if (d < 40) y[n++] = $2 }
                        END { print (n >= 2 ? y[n - 1] - y[n - 2] - 1 : 0) }'
}
for size in 960x600 1180x700; do
    for lang in es en; do
        box=$(crash_box_height "$size-$lang-crash")
        [ "$box" -ge 87 ] || fail "$size-$lang: the crash screen's detail box is $box pixels high, not three lines"
    done
done

passed "launcher layout"
