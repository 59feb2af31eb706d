#!/usr/bin/env bash
# Black-box tests of the widescreen scan of quillfer-analyze: the console block byte for byte, the sites
# file as strict JSON whose sites agree with the fixture's ELF symbols and objdump, the [widescreen.cull]
# block read back with tomllib and byte for byte, the gate, --quiet, configured immediates, an image
# with nothing to find, and write failures.
# Arguments: <quillfer-analyze> <launcher (unused)> <fixtures dir>
. "$(dirname "$0")/analyze_harness.sh"
exe=$fixtures/exe/ws_funnel.exe

expect_ok() {  # <name>
    [ "$rc" -eq 0 ] || fail "$1: exit code $rc: $(cat "$work/err")"
    [ ! -s "$work/err" ] || fail "$1: standard error: $(cat "$work/err")"
}

# The widescreen block of standard output: from its heading to the line before the first wrote line
# that follows it.
ws_block() {
    awk '/^=== widescreen site scan/ { on = 1; print ""; } /^  wrote / && on { exit } on' "$work/out"
}

# check_json <file> <mode>: strict JSON (no duplicate keys, no NaN), the fixed layout, and for mode
# "funnel" the sites named by symbol and offset with objdump's instruction text.
check_json() {
    PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$cli_dir" /usr/bin/python3 - "$1" "$2" "$fixtures/exe/ws_funnel" <<'PY'
import re, sys
import strict_json

path, mode, stem = sys.argv[1], sys.argv[2], sys.argv[3]
problems = []
def check(ok, text):
    if not ok:
        problems.append(text)

raw = open(path, 'rb').read()
check(raw.endswith(b'\n}\n') and b'\r' not in raw and b'\t' not in raw, 'line ends or tabs')
doc = strict_json.loads(raw)
check(list(doc) == ['schema', 'static_only', 'imms_discovered', 'w_canonical', 'h_canonical', 'w_imms',
                    'h_imms', 'extent_funcs', 'candidates'], 'keys and their order: %r' % list(doc))
check(doc['schema'] == 'quillfer widescreen sites v1' and doc['static_only'] is True, 'schema')
for c in doc['candidates']:
    check(list(c) == ['kind', 'pc', 'func', 'partner', 'confidence', 'instr', 'evidence'], 'candidate keys')
ranks = [(-c['confidence'], c['pc']) for c in doc['candidates']]
check(ranks == sorted(ranks), 'candidates not ranked')

if mode == 'funnel':
    symbols = {}
    for line in open(stem + '.funcs.txt'):
        start, size, name = line.split()
        symbols[name] = (int(start, 16), int(size, 16))
    text = {}
    for line in open(stem + '.objdump.txt'):
        m = re.match(r'([0-9a-f]{8}):\s+[0-9a-f]{8}\s+(\S+)\s*(\S*)', line)
        if m:
            text[int(m.group(1), 16)] = (m.group(2) + ' ' + m.group(3)).strip()
    def ours(instr):
        if instr == 'nop':
            return 'sll zero,zero,0x0'
        mnemonic, _, operands = instr.partition(' ')
        return (mnemonic + ' ' + operands.strip().replace('$', '').replace(', ', ',')).strip()

    check(doc['imms_discovered'] is True and doc['w_canonical'] is True and doc['h_canonical'] is True, 'flags')
    check(doc['w_imms'] == [320, 321] and doc['h_imms'] == [240], 'immediates %r %r' % (doc['w_imms'], doc['h_imms']))
    check(doc['extent_funcs'] == [symbols['cull_extent'][0]], 'extent functions %r' % doc['extent_funcs'])
    # (kind, symbol, offset, partner offset or None, confidence), in rank order
    expected = [
        ('bias_sites', 'cull_extent', 0x08, 0x10, 95), ('range_sites', 'cull_extent', 0x10, 0x08, 95),
        ('bias_sites', 'margin_window', 0x00, 0x0C, 85), ('range_sites', 'margin_window', 0x0C, 0x00, 85),
        ('screen_x_sites', 'hud_clip', 0x04, None, 70), ('a1_sites', 'cull_extent', 0x38, 0x3C, 65),
        ('a1_sites', 'offset_x', 0x04, 0x08, 50), ('screen_x_sites', 'plain_clip', 0x00, None, 40),
    ]
    got = []
    for c in doc['candidates']:
        name = [n for n, (s, z) in symbols.items() if s <= c['pc'] < s + z]
        check(len(name) == 1 and symbols[name[0]][0] == c['func'], 'site %08X is not in its symbol' % c['pc'])
        if not name:
            continue
        start = symbols[name[0]][0]
        got.append((c['kind'], name[0], c['pc'] - start, None if c['partner'] == 0 else c['partner'] - start,
                    c['confidence']))
        check(ours(c['instr']) == text.get(c['pc']), 'instr %r at %08X, objdump has %r' %
              (c['instr'], c['pc'], text.get(c['pc'])))
    check(got == expected, 'sites %r' % got)
for p in problems:
    print('PROBLEM ' + p)
sys.exit(1 if problems else 0)
PY
}

# check_toml <file> <expected json of the widescreen.cull table>: tomllib reads the block as that table.
check_toml() {
    /usr/bin/python3 - "$1" "$2" <<'PY'
import json, sys, tomllib
doc = tomllib.load(open(sys.argv[1], 'rb'))
want = json.loads(sys.argv[2])
if doc != {'widescreen': {'cull': want}}:
    print('PROBLEM %r' % doc)
    sys.exit(1)
PY
}

# --- the funnel fixture: console block, sites file, cull block ------------------------------------------
run "$exe" --scan-widescreen --out "$work/o" --emit-ws-sites "$work/ws.toml"
expect_ok "funnel"
ws_block >"$work/block"
cat >"$work/expected" <<'END'

=== widescreen site scan (static) ===
  screen_w_imms = [0x140, 0x141]   screen_h_imms = [0xF0]   (discovered from the image)
  2 GTE function(s); 1 carry the screen-extent signature and are
  already handled by `auto_screen_x = true`.

  bias_sites   (addi/addiu horizontal margin) — 2 candidate(s)
      0x8001004C   95%  addiu   $t0, $a0, 200      in func_80010044
                      masked-u16 X window: +200 bias, sltiu 720 = W(320) + 2*200
      0x8001008C   85%  addi    $t0, $a0, 32       in func_8001008C
                      masked-u16 X window: +32 bias, sltiu 384 = W(320) + 2*32

  range_sites  (paired sltiu X window) — 2 candidate(s)
      0x80010054   95%  sltiu   $t1, $t0, 720      in func_80010044
                      masked-u16 X window: +200 bias, sltiu 720 = W(320) + 2*200
      0x80010098   85%  sltiu   $v0, $t0, 384      in func_8001008C
                      masked-u16 X window: +32 bias, sltiu 384 = W(320) + 2*32

  screen_x_sites (W compare auto_screen_x misses) — 2 candidate(s)
      0x800100A8   70%  sltiu   $t0, $a0, 320      in func_800100A4
                      W compare in a GTE function with no height compare — outside auto_screen_x's reach
      0x800100BC   40%  sltiu   $v0, $a0, 321      in func_800100BC
                      W compare in a non-GTE function; verify before use

  a1_sites     (repurposable nop before an $a1 margin) — 2 candidate(s)
      0x8001007C   65%  nop                        in func_80010044
                      takes $a1; repurposable nop 1 word(s) before `addu` folds it into a coordinate (GTE/extent context)
      0x800100CC   50%  nop                        in func_800100C8
                      takes $a1; repurposable nop 1 word(s) before `addu` folds it into a coordinate

END
cmp -s "$work/block" "$work/expected" || fail "funnel: console block differs: $(diff "$work/expected" "$work/block")"
# the block follows the analysis report and its wrote line; the files' wrote lines come last, in order
tail -n 3 "$work/out" >"$work/tail"
printf '\n  wrote %s/widescreen_sites.json\n  wrote %s\n' "$work/o" "$work/ws.toml" >"$work/expected"
cmp -s "$work/tail" "$work/expected" || fail "funnel: wrote lines: $(cat "$work/tail")"
grep -n -e '^  wrote .*analysis.json' -e '^=== widescreen' "$work/out" | cut -d: -f2 | tr '\n' ' ' |
    grep -q '^  wrote .*=== widescreen' || fail "funnel: the widescreen block does not follow the --out files"
check_json "$work/o/widescreen_sites.json" funnel || fail "funnel: widescreen_sites.json"

cat >"$work/expected" <<'END'
# [widescreen] candidates from `quillfer-analyze --scan-widescreen`.
# Static analysis only — no runtime, trace, or overlay capture was read.
#
# These are CANDIDATES. Every one satisfies the instruction form
# code_generator requires, so none can break the build, but only
# playtesting shows whether a site is the right one to widen.
# Paste into game.toml and cut what does not help.

[widescreen.cull]
auto_screen_x = true   # 1 function(s) carry the screen-extent signature
# Discovered from the image: width/height compare immediates scored by
# CO-OCCURRENCE in the same function (the screen-extent signature),
# weighted toward GTE code and the console's real display modes.
# Verify before trusting — extra entries only widen what auto_screen_x
# considers, but a wrong one widens the wrong compare.
screen_w_imms = ["0x140", "0x141"]
screen_h_imms = ["0xF0"]

# Horizontal-margin adds (addi/addiu).
#   0x8001004C  addiu   $t0, $a0, 200        masked-u16 X window: +200 bias, sltiu 720 = W(320) + 2*200
#   0x8001008C  addi    $t0, $a0, 32         masked-u16 X window: +32 bias, sltiu 384 = W(320) + 2*32
bias_sites = ["0x8001004C", "0x8001008C"]

# X window compares paired with the bias above (sltiu).
#   0x80010054  sltiu   $t1, $t0, 720        masked-u16 X window: +200 bias, sltiu 720 = W(320) + 2*200
#   0x80010098  sltiu   $v0, $t0, 384        masked-u16 X window: +32 bias, sltiu 384 = W(320) + 2*32
range_sites = ["0x80010054", "0x80010098"]

# W compares outside any screen-extent funnel — auto_screen_x cannot reach these.
#   0x800100A8  sltiu   $t0, $a0, 320        W compare in a GTE function with no height compare — outside auto_screen_x's reach
screen_x_sites = ["0x800100A8"]
END
cmp -s "$work/ws.toml" "$work/expected" || fail "funnel: cull block differs: $(diff "$work/expected" "$work/ws.toml")"
check_toml "$work/ws.toml" '{"auto_screen_x": true, "screen_w_imms": ["0x140", "0x141"], "screen_h_imms": ["0xF0"],
    "bias_sites": ["0x8001004C", "0x8001008C"], "range_sites": ["0x80010054", "0x80010098"],
    "screen_x_sites": ["0x800100A8"]}' || fail "funnel: tomllib reads another table"

# --- the gate --------------------------------------------------------------------------------------------
while IFS='|' read -r gate table; do
    run "$exe" --quiet --emit-ws-sites "$work/gate.toml" --ws-min-confidence "$gate"
    expect_ok "gate $gate"
    check_toml "$work/gate.toml" "$table" || fail "gate $gate: tomllib reads another table"
done <<'CASES'
0|{"auto_screen_x": true, "screen_w_imms": ["0x140", "0x141"], "screen_h_imms": ["0xF0"], "bias_sites": ["0x8001004C", "0x8001008C"], "range_sites": ["0x80010054", "0x80010098"], "screen_x_sites": ["0x800100A8", "0x800100BC"], "a1_sites": ["0x8001007C", "0x800100CC"]}
65|{"auto_screen_x": true, "screen_w_imms": ["0x140", "0x141"], "screen_h_imms": ["0xF0"], "bias_sites": ["0x8001004C", "0x8001008C"], "range_sites": ["0x80010054", "0x80010098"], "screen_x_sites": ["0x800100A8"], "a1_sites": ["0x8001007C"]}
90|{"auto_screen_x": true, "screen_w_imms": ["0x140", "0x141"], "screen_h_imms": ["0xF0"], "bias_sites": ["0x8001004C"], "range_sites": ["0x80010054"]}
96|{"auto_screen_x": true, "screen_w_imms": ["0x140", "0x141"], "screen_h_imms": ["0xF0"]}
CASES
[ "$(tail -n 1 "$work/gate.toml")" = 'screen_h_imms = ["0xF0"]' ] || fail "gate 96: the block goes on after the immediates"

# --- --quiet: no report, the files and their wrote lines only ---------------------------------------------
rm -rf "$work/q"
run "$exe" --quiet --scan-widescreen --out "$work/q"
expect_ok "--quiet"
printf '  wrote %s/analysis.json, edges.json, indirect.json, refs.json\n  wrote %s/widescreen_sites.json\n' \
    "$work/q" "$work/q" >"$work/expected"
cmp -s "$work/out" "$work/expected" || fail "--quiet: standard output is '$(cat "$work/out")'"
cmp -s "$work/q/widescreen_sites.json" "$work/o/widescreen_sites.json" || fail "--quiet: another sites file"

# --- configured immediates that match nothing (top 0: counts only) ---------------------------------
run "$exe" --ws-w-imms 0x200 --ws-h-imms 0x1E0 --top 0 --out "$work/c" --emit-ws-sites "$work/c.toml"
expect_ok "configured"
ws_block >"$work/block"
cat >"$work/expected" <<'END'

=== widescreen site scan (static) ===
  screen_w_imms = [0x200]   screen_h_imms = [0x1E0]   (configured)
  2 GTE function(s); 0 carry the screen-extent signature and are
  already handled by `auto_screen_x = true`.

  bias_sites   (addi/addiu horizontal margin) — 0 candidate(s)

  range_sites  (paired sltiu X window) — 0 candidate(s)

  screen_x_sites (W compare auto_screen_x misses) — 0 candidate(s)

  a1_sites     (repurposable nop before an $a1 margin) — 2 candidate(s)
      … 2 more

END
cmp -s "$work/block" "$work/expected" || fail "configured: console block differs: $(diff "$work/expected" "$work/block")"
check_json "$work/c/widescreen_sites.json" plain || fail "configured: widescreen_sites.json"
/usr/bin/python3 - "$work/c/widescreen_sites.json" <<'PY' || fail "configured: sites file content"
import json, sys
raw = open(sys.argv[1]).read()
doc = json.loads(raw)
assert doc['imms_discovered'] is False and doc['w_imms'] == [512] and doc['h_imms'] == [480], doc
# the $a1 margins do not depend on the immediates; at the default gate they stay out of the block
assert doc['extent_funcs'] == [] and [c['kind'] for c in doc['candidates']] == ['a1_sites'] * 2, raw
PY
tail -n 3 "$work/c.toml" >"$work/tail"
printf 'auto_screen_x = true\nscreen_w_imms = ["0x200"]\nscreen_h_imms = ["0x1E0"]\n' >"$work/expected"
cmp -s "$work/tail" "$work/expected" || fail "configured: cull block ends with '$(cat "$work/tail")'"
check_toml "$work/c.toml" '{"auto_screen_x": true, "screen_w_imms": ["0x200"], "screen_h_imms": ["0x1E0"]}' ||
    fail "configured: tomllib reads another table"

# --- an image with no compares at all ----------------------------------------------------------------------
run "$fixtures/exe/calls.exe" --ws-h-imms 0xF0 --out "$work/n" --emit-ws-sites "$work/n.toml"
expect_ok "nothing to find"
ws_block >"$work/block"
printf '\n=== widescreen site scan (static) ===\n  No screen-extent immediates found. This title may not use a\n  GTE trivial-reject funnel, or its extents fall outside the\n  scanned range — pass --ws-w-imms / --ws-h-imms explicitly.\n\n' >"$work/expected"
cmp -s "$work/block" "$work/expected" || fail "nothing to find: console block differs: $(cat "$work/block")"
check_json "$work/n/widescreen_sites.json" plain || fail "nothing to find: widescreen_sites.json"
check_toml "$work/n.toml" '{"auto_screen_x": true, "screen_w_imms": [], "screen_h_imms": ["0xF0"]}' ||
    fail "nothing to find: tomllib reads another table"
grep -q '^# WARNING: these do not match a console display mode' "$work/n.toml" ||
    fail "nothing to find: discovered immediates without the warning"

# --- write failures: an error line, exit 1, no wrote line for the file ---------------------------------------
mkdir -p "$work/f/widescreen_sites.json"
run "$exe" --quiet --scan-widescreen --out "$work/f" --emit-ws-sites "$work/f.toml"
[ "$rc" -eq 1 ] || fail "sites file is a folder: exit code $rc"
[ "$(cat "$work/err")" = "error: cannot write $work/f/widescreen_sites.json" ] ||
    fail "sites file is a folder: standard error is '$(cat "$work/err")'"
! grep -q 'widescreen_sites.json' "$work/out" || fail "sites file is a folder: reported as written"
[ -s "$work/f/analysis.json" ] || fail "sites file is a folder: the earlier --out files are gone"
[ ! -e "$work/f.toml" ] || fail "sites file is a folder: the later block was written"

: >"$work/plain"
run "$exe" --quiet --emit-ws-sites "$work/plain/ws.toml"
[ "$rc" -eq 1 ] || fail "block under a file: exit code $rc"
[ "$(cat "$work/err")" = "error: cannot write $work/plain/ws.toml" ] ||
    fail "block under a file: standard error is '$(cat "$work/err")'"
[ ! -s "$work/out" ] || fail "block under a file: standard output is '$(cat "$work/out")'"

finish "analyze widescreen"
