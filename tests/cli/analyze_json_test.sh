#!/usr/bin/env bash
# Black-box tests of the JSON documents of quillfer-analyze --out: every file is strict JSON with the
# layout and sort orders of its kind, the statistics add up, and the edges and jump tables agree with
# the relocations the linker left in each fixture's ELF. Then --no-refs and the write failures.
# Arguments: <quillfer-analyze> <launcher (unused)> <fixtures dir>
. "$(dirname "$0")/analyze_harness.sh"

# check_bundle <dir> <fixture name>: strict JSON, layout, invariants, and the ELF relocations.
check_bundle() {
    PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$cli_dir" /usr/bin/python3 - "$1" "$fixtures/exe/$2" <<'PY'
import json, os, re, struct, sys
import strict_json

out, stem = sys.argv[1], sys.argv[2]
problems = []
def check(ok, text):
    if not ok:
        problems.append(text)

docs = {}
for name in ('analysis.json', 'edges.json', 'indirect.json', 'refs.json'):
    raw = open(os.path.join(out, name), 'rb').read()
    check(raw.endswith(b'}\n') and b'\r' not in raw and b'\t' not in raw and b' \n' not in raw,
          name + ': line ends, tabs or trailing spaces')
    docs[name] = strict_json.loads(raw)

a, e, i, r = (docs[n] for n in ('analysis.json', 'edges.json', 'indirect.json', 'refs.json'))
check(a['schema'] == 'quillfer static analysis v1' and e['schema'] == 'quillfer call edges v1' and
      i['schema'] == 'quillfer indirect sites v1' and r['schema'] == 'quillfer data refs v1', 'schemas')
check(a['image'] == os.path.basename(stem) + '.exe' and a['static_only'] is True, 'image name')

funcs, edges, sites, refs = a['functions'], e['edges'], i['sites'], r['refs']
s = a['stats']
check(list(s) == ['total_functions', 'total_instructions', 'bytes_covered', 'bytes_image', 'verified', 'high',
                  'medium', 'low', 'data', 'reachable', 'orphans', 'named', 'direct_edges',
                  'jump_tables_resolved', 'jump_table_targets', 'indirect_unresolved', 'partial_functions',
                  'undecoded_words'], 'stats keys and order')
n = len(funcs)
check(s['total_functions'] == n, 'total_functions')
check(s['verified'] + s['high'] + s['medium'] + s['low'] + s['data'] == n, 'grades add up to the functions')
check(s['reachable'] + s['orphans'] == n, 'reachable and orphans add up to the functions')
for grade in ('verified', 'high', 'medium', 'low', 'data'):
    check(s[grade] == sum(f['confidence'] == grade for f in funcs), 'count of ' + grade)
check(s['reachable'] == sum(f['reachable'] for f in funcs), 'count of reachable')
check(s['partial_functions'] == sum(f['partial'] for f in funcs), 'count of partial')
check(s['bytes_covered'] == sum(f['size'] for f in funcs if not f['is_data']), 'bytes covered')
check(s['direct_edges'] == sum(x['kind'] == 'direct' for x in edges), 'direct edges')
check(s['indirect_unresolved'] == sum(x['classification'] == 'unresolved' for x in sites), 'unresolved sites')
tables = [x for x in sites if x['classification'].startswith('jump_table:') and x['targets']]
check(s['jump_tables_resolved'] == len(tables), 'jump tables')
check(s['jump_table_targets'] == sum(len(x['targets']) for x in tables), 'jump table targets')

addrs = [f['addr'] for f in funcs]
check(addrs == sorted(set(addrs)), 'functions ascending and unique')
check([(x['from'], x['pc']) for x in edges] == sorted((x['from'], x['pc']) for x in edges), 'edges sorted')
check([x['pc'] for x in sites] == sorted(x['pc'] for x in sites), 'sites sorted')
check([x['pc'] for x in refs] == sorted(x['pc'] for x in refs), 'refs sorted')
for f in funcs:
    check(list(f)[-1] == 'sig' and len(f['sig']) == 11, 'function record layout')
    check(f['size'] == max(f['end'] - f['addr'], 0) and f['instructions'] == f['size'] // 4, 'size')
    check(f['confidence_reason'] != '' and f['sig']['prototype'] != '', 'reason and prototype of %08X' % f['addr'])
for x in edges:
    check(x['kind'] in ('direct', 'jump_table', 'address_taken', 'indirect'), 'edge kind')
for x in sites:
    check(x['kind'] in ('jr', 'jalr') and (x['context'] != []) == (x['classification'] == 'unresolved'),
          'site %08X' % x['pc'])
for x in refs:
    check(x['kind'] in ('addr', 'image', 'ram', 'mmio', 'other') and x['width'] in (0, 1, 2, 4), 'ref')

# What the linker says.
exe = open(stem + '.exe', 'rb').read()
t_addr, t_size = struct.unpack_from('<II', exe, 0x18)
def word(address):
    return struct.unpack_from('<I', exe, 0x800 + address - t_addr)[0]
relocs = {}
section = None
for line in open(stem + '.relocs.txt'):
    m = re.match(r"Relocation section '(\S+)'", line)
    if m:
        section = m.group(1)
        continue
    m = re.match(r'([0-9a-f]{8})\s+[0-9a-f]{8}\s+(R_MIPS_\w+)', line)
    if m:
        relocs.setdefault((section, m.group(2)), []).append(int(m.group(1), 16))
jal = {}
for line in open(stem + '.objdump.txt'):
    m = re.match(r'([0-9a-f]{8}):\s+[0-9a-f]{8}\s+jal\s+([0-9a-f]{8})', line)
    if m:
        jal[int(m.group(1), 16)] = int(m.group(2), 16)

starts = set(addrs)
def code_record(pc):
    below = [f for f in funcs if f['addr'] <= pc]
    return bool(below) and pc < below[-1]['end'] and not below[-1]['is_data']
direct = {(x['pc'], x['to']) for x in edges if x['kind'] == 'direct'}
for pc in relocs.get(('.rel.text', 'R_MIPS_26'), []):
    if pc in jal and code_record(pc):
        check((pc, jal[pc]) in direct, 'jal at %08X to %08X has no direct edge' % (pc, jal[pc]))
check(len(direct) == len(set(direct)), 'one direct edge per jal')

# consecutive slots of a relocated table, as runs of (base, count)
def runs(offsets):
    out = []
    for o in sorted(offsets):
        if out and out[-1][0] + 4 * out[-1][1] == o:
            out[-1][1] += 1
        else:
            out.append([o, 1])
    return out

taken = {(x['pc'], x['to']) for x in edges if x['kind'] == 'address_taken' and x['from'] == 0}
for base, count in runs(relocs.get(('.rel.data', 'R_MIPS_32'), [])):
    slots = [base + 4 * k for k in range(count)]
    for k, slot in enumerate(slots):
        neighbours = [sl for sl in (slot - 4, slot + 4) if sl in slots and word(sl) in starts]
        if word(slot) in starts and neighbours:
            check((slot, word(slot)) in taken, 'pointer slot %08X has no address_taken edge' % slot)
# A table begins where code takes its address (a %hi/%lo pair names it); adjacent tables are split there.
named = set()
for line in open(stem + '.relocs.txt'):
    m = re.match(r'[0-9a-f]{8}\s+[0-9a-f]{8}\s+R_MIPS_HI16\s+([0-9a-f]{8})', line)
    if m:
        named.add(int(m.group(1), 16))
jump_tables = []
for base, count in runs(relocs.get(('.rel.rodata', 'R_MIPS_32'), [])):
    cuts = sorted({base} | {a for a in named if base < a < base + 4 * count}) + [base + 4 * count]
    jump_tables += [(lo, (hi - lo) // 4) for lo, hi in zip(cuts, cuts[1:])]
# gcc's switch must be found; in the hand-written layouts discovery may split a table's targets into
# pieces the recovery cannot accept, but whatever is found must be exactly a relocated table.
for base, count in jump_tables:
    found = [x for x in sites if x['table_base'] == base]
    if found or os.path.basename(stem) == 'switch':
        check(len(found) == 1 and found[0]['classification'].startswith('jump_table:') and
              found[0]['table_count'] == count and
              found[0]['targets'] == [word(base + 4 * k) for k in range(count)],
              'table at %08X (%d entries) is no jump_table site: %r' % (base, count, found))
for x in tables:
    check((x['table_base'], x['table_count']) in jump_tables, 'site %08X: no such table' % x['pc'])

print(json.dumps({'tables': len(tables), 'taken': len(taken), 'direct': len(direct)}))
for p in problems:
    print('PROBLEM ' + p)
sys.exit(1 if problems else 0)
PY
}

# --- every fixture -------------------------------------------------------------------------------------
for image in "$fixtures"/exe/*.exe; do
    name=$(basename "$image" .exe)
    rm -rf "$work/o"
    run "$image" --quiet --out "$work/o"
    [ "$rc" -eq 0 ] || { fail "$name: exit code $rc: $(cat "$work/err")"; continue; }
    [ "$(cat "$work/out")" = "  wrote $work/o/analysis.json, edges.json, indirect.json, refs.json" ] ||
        fail "$name: wrote line is '$(cat "$work/out")'"
    check_bundle "$work/o" "$name" >"$work/check" 2>&1 || fail "$name: $(cat "$work/check")"
    cp "$work/check" "$work/check.$name"
    # the same run gives the same bytes
    run "$image" --quiet --out "$work/o2"
    for doc in analysis edges indirect refs; do
        cmp -s "$work/o/$doc.json" "$work/o2/$doc.json" || fail "$name: $doc.json differs between runs"
    done
    rm -rf "$work/o2"
done
grep -q '"tables": [1-9]' "$work/check.switch" || fail "switch: no jump table recovered"
grep -q '"taken": [1-9]' "$work/check.fnptr" || fail "fnptr: no pointer-table edge"

exe=$fixtures/exe/calls.exe

# --- --no-refs leaves an existing refs.json alone ---------------------------------------------------------
mkdir -p "$work/n" && echo keep >"$work/n/refs.json"
run "$exe" --quiet --no-refs --out "$work/n"
[ "$rc" -eq 0 ] || fail "--no-refs: exit code $rc"
[ "$(cat "$work/out")" = "  wrote $work/n/analysis.json, edges.json, indirect.json" ] || fail "--no-refs: wrote line"
[ "$(cat "$work/n/refs.json")" = keep ] || fail "--no-refs: refs.json was touched"

# --- --symbols ------------------------------------------------------------------------------------------
printf '[[func]]\npc = 0x80010000\nname = "start \\"here\\""\nnote = "tab\\there"\n' >"$work/symbols.toml"
run "$exe" --quiet --symbols "$work/symbols.toml" --out "$work/s"
[ "$rc" -eq 0 ] || fail "--symbols: exit code $rc: $(cat "$work/err")"
/usr/bin/python3 - "$work/s/analysis.json" <<'PY' || fail "--symbols: name not taken"
import json, sys
doc = json.load(open(sys.argv[1]))
f = [f for f in doc['functions'] if f['addr'] == 0x80010000][0]
assert f['name'] == 'start "here"' and f['user_named'] and f['status'] == 'guessed' and f['note'] == 'tab\there'
assert doc['stats']['named'] == 1 and f['sig']['prototype'].endswith(' start "here"(void)')
PY
mkdir -p "$work/symbols.d"
mkfifo "$work/symbols.fifo"
for bad in "$work/symbols.d" "$work/symbols.fifo"; do
    rm -rf "$work/s"
    run "$exe" --quiet --symbols "$bad" --out "$work/s"
    [ "$rc" -eq 1 ] || fail "--symbols $bad: exit code $rc"
    [ "$(cat "$work/err")" = "error: symbols.toml parse failed: $bad is not a regular file" ] ||
        fail "--symbols $bad: standard error is '$(cat "$work/err")'"
    [ ! -e "$work/s" ] || fail "--symbols $bad: documents written after a failed build"
done
printf 'func = [1, 2]\n' >"$work/bad.toml"
run "$exe" --quiet --symbols "$work/bad.toml"
[ "$rc" -eq 1 ] && grep -q '^error: symbols.toml parse failed: ' "$work/err" || fail "--symbols with a bad table"

# --- write failures: an error line, exit 1, never a wrote line -------------------------------------------
expect_failure() {  # <name> <failing path>
    [ "$rc" -eq 1 ] || fail "$1: exit code $rc"
    [ "$(cat "$work/err")" = "error: cannot write $2" ] || fail "$1: standard error is '$(cat "$work/err")'"
    ! grep -q wrote "$work/out" || fail "$1: reported a file as written"
}

mkdir -p "$work/f/edges.json"
run "$exe" --quiet --out "$work/f"
expect_failure "edges.json is a folder" "$work/f/edges.json"
/usr/bin/python3 -c 'import json,sys; json.load(open(sys.argv[1]))' "$work/f/analysis.json" ||
    fail "edges.json is a folder: analysis.json is not complete"
[ ! -e "$work/f/indirect.json" ] && [ ! -e "$work/f/refs.json" ] || fail "edges.json is a folder: later files written"
[ -z "$(find "$work/f" -name '*.tmp')" ] || fail "edges.json is a folder: temporary file left"

echo plain >"$work/file"
run "$exe" --quiet --out "$work/file/sub"
expect_failure "output folder under a regular file" "$work/file/sub/analysis.json"

if [ -w /dev/full ]; then
    # The bytes of indirect.json go to a full device: the open succeeds, the write does not.
    mkdir -p "$work/full" && ln -s /dev/full "$work/full/indirect.json"
    run "$exe" --quiet --out "$work/full"
    expect_failure "indirect.json on a full device" "$work/full/indirect.json"
    [ -L "$work/full/indirect.json" ] || fail "full device: the link was replaced"
fi

# An earlier complete document survives a failed rewrite.
mkdir -p "$work/keep" && run "$exe" --quiet --out "$work/keep"
cp "$work/keep/analysis.json" "$work/analysis.before"
chmod a-w "$work/keep"
if ! touch "$work/keep/probe" 2>/dev/null; then
    run "$exe" --quiet --out "$work/keep"
    expect_failure "read-only output folder" "$work/keep/analysis.json"
    cmp -s "$work/keep/analysis.json" "$work/analysis.before" || fail "read-only folder: analysis.json changed"
fi
chmod u+w "$work/keep"

# --- exact discovery ---------------------------------------------------------------------------------
# Every fixture's bundle keeps its invariants; the jal-only program's functions are exactly the ELF
# functions reachable from _start, with their bounds, and the console shows the exact discovery's lines.
for image in "$fixtures"/exe/*.exe; do
    name=$(basename "$image" .exe)
    rm -rf "$work/x"
    run "$image" --quiet --exact --out "$work/x"
    [ "$rc" -eq 0 ] || { fail "--exact $name: exit code $rc: $(cat "$work/err")"; continue; }
    check_bundle "$work/x" "$name" >"$work/check" 2>&1 || fail "--exact $name: $(cat "$work/check")"
done
rm -rf "$work/x"
run "$fixtures/exe/exact_reach.exe" --exact --out "$work/x"
grep -q '^Direct-JAL entries: 6$' "$work/out" || fail "--exact: console lines: $(head -c 400 "$work/out")"
/usr/bin/python3 - "$work/x/analysis.json" "$fixtures/exe/exact_reach.funcs.txt" <<'PY' || fail "--exact: functions"
import json, sys
reachable = {'_start', 'main', 'pick', 'branches', 'loop_sum', 'countdown', 'leaf_add'}
truth = sorted((int(a, 16), int(a, 16) + int(n, 16)) for a, n, name in (l.split() for l in open(sys.argv[2]))
               if name in reachable)
found = [(f['addr'], f['end']) for f in json.load(open(sys.argv[1]))['functions']]
sys.exit(0 if found == truth else 'found %r, expected %r' % (found, truth))
PY

finish "analyze json"
