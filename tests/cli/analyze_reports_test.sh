#!/usr/bin/env bash
# Black-box tests of the report writers of quillfer-analyze: the function table read with Python's csv
# and checked against analysis.json, the comparison with edited tables (also when --diff names the
# table --emit-tsv replaces), the symbols merge read with tomllib, the symbol list, the Ghidra script
# compiled and run under stand-in Ghidra modules (Python 3 and Jython 2.7), the listing against
# objdump, names with control characters through every writer, and the write failures.
# Arguments: <quillfer-analyze> <launcher (unused)> <fixtures dir>
. "$(dirname "$0")/analyze_harness.sh"

expect() {  # <name> <exit code> <standard output file or -> <standard error text>
    [ "$rc" -eq "$2" ] || fail "$1: exit code $rc, expected $2: $(head -c 300 "$work/err")"
    if [ "$3" != - ]; then cmp -s "$work/out" "$3" || fail "$1: standard output is '$(head -c 600 "$work/out")'"; fi
    [ "$(cat "$work/err")" = "$4" ] || fail "$1: standard error is '$(cat "$work/err")'"
}

mtime() { stat -c %y "$1"; }

# Runs a Ghidra script with stand-ins for what Ghidra provides and prints its summary line, then
# every call it made. Written for both Python 3 and Jython 2.7.
cat >"$work/ghidra_stub.py" <<'PY'
from __future__ import print_function
import sys, types

calls = []
for name in ('ghidra', 'ghidra.program', 'ghidra.program.model', 'ghidra.program.model.symbol'):
    sys.modules[name] = types.ModuleType(name)
class SourceType(object):
    IMPORTED = 'IMPORTED'
sys.modules['ghidra.program.model.symbol'].SourceType = SourceType

class Function(object):
    def __init__(self, ea):
        self.ea = ea
    def setName(self, name, source):
        calls.append('rename %08X %s %s' % (self.ea, name, source))
class Manager(object):
    def getFunctionAt(self, ea):
        return None
class Space(object):
    def getAddress(self, value):
        return value
class Factory(object):
    def getDefaultAddressSpace(self):
        return Space()
class Program(object):
    def getFunctionManager(self):
        return Manager()
    def getSymbolTable(self):
        return object()
    def getAddressFactory(self):
        return Factory()

def createFunction(ea, name):
    calls.append('create %08X %s' % (ea, name))
    return Function(ea)
def setPlateComment(ea, text):
    calls.append('plate %08X %s' % (ea, text))
def createBookmark(ea, category, text):
    calls.append('bookmark %08X %s %s' % (ea, category, text))

path = sys.argv[1]
env = {'__name__': '__main__', 'currentProgram': Program(), 'createFunction': createFunction,
       'setPlateComment': setPlateComment, 'createBookmark': createBookmark}
try:
    execfile  # Python 2 reads a file as Ghidra's Jython does, encoding declaration and all
except NameError:
    exec(compile(open(path, 'rb').read(), path, 'exec'), env)
else:
    execfile(path, env)
for line in calls:
    print(line)
PY

# check_outputs <out dir> <fixture stem> <tsv> <symbol list> <script> <listing>: every file against
# analysis.json / indirect.json, the script run, the listing against objdump and the image bytes.
check_outputs() {
    /usr/bin/python3 - "$@" "$work/ghidra_stub.py" <<'PY'
import csv, json, py_compile, re, struct, subprocess, sys

out, stem, tsv, syms, script, listing, stub = sys.argv[1:8]
problems = []
def check(ok, text):
    if not ok:
        problems.append(text)

a = json.load(open(out + '/analysis.json'))
sites = json.load(open(out + '/indirect.json'))['sites']
funcs = a['functions']
code = [f for f in funcs if not f['is_data']]

# --- function table ---
raw = open(tsv, 'rb').read()
check(raw.endswith(b'\n') and b'\r' not in raw, 'table line ends')
rows = list(csv.reader(open(tsv, newline='', encoding='utf-8'), delimiter='\t', quoting=csv.QUOTE_NONE))
check(rows[0] == ['addr', 'size', 'name', 'confidence', 'args', 'ret', 'callers', 'callees', 'frame', 'saved',
                  'tags'], 'table header')
check(len(rows) == len(funcs) + 1, 'one row per function record, data included')
order = ['bios', 'leaf', 'gte', 'syscall', 'break', 'mmio', 'gp', 'addr_taken', 'orphan', 'partial', 'indirect',
         'alias']
for row, f in zip(rows[1:], funcs):
    s = f['sig']
    where = 'row of %08X' % f['addr']
    check(len(row) == 11, where + ': 11 fields')
    if len(row) != 11:
        continue
    check(row[:4] == ['0x%08X' % f['addr'], str(f['size']), f['name'], f['confidence']], where + ': first fields')
    check(row[4:10] == [str(s['args']), 'u32' if s['returns'] else 'void', str(f['in_degree']),
                        str(f['out_degree']), str(s['stack_frame']), s['saved']], where + ': signature fields')
    tags = row[10].split('|') if row[10] else []
    check(tags == [t for t in order if t in tags], where + ': tag order')
    known = {'bios': f['bios_call'] != '', 'leaf': s['leaf'], 'gte': s['gte'], 'syscall': s['syscall'],
             'mmio': s['mmio'], 'addr_taken': f['address_taken'], 'orphan': not f['reachable'],
             'partial': f['partial'], 'indirect': f['unresolved_indirect'] != 0, 'alias': f['alias_of'] != 0}
    for tag, applies in known.items():
        check((tag in tags) == applies, where + ': tag ' + tag)

# --- symbol list ---
lines = open(syms, encoding='utf-8').read().split('\n')
check(lines[0] == '// %s — generated by quillfer-analyze' % a['image'], 'symbol list header')
check(lines[1:-1][1:] == ['%s = 0x%08X; // type:func size:0x%X conf:%s%s' % (
    f['name'], f['addr'], f['size'], f['confidence'], ' named' if f['user_named'] else '') for f in code] and
    lines[-1] == '', 'symbol list lines')

# --- Ghidra script: compiles, and run under stand-ins does what its lists say ---
py_compile.compile(script, doraise=True)
ran = subprocess.run([sys.executable, stub, script], capture_output=True, text=True)
check(ran.returncode == 0, 'script run: ' + ran.stderr[-500:])
unresolved = [x for x in sites if x['classification'] == 'unresolved']
named = [f for f in code if not f['name'].startswith('func_')]
expected = ['quillfer: %d functions created, %d named, %d unresolved indirect sites bookmarked' % (
    len(code), len(named), len(unresolved))]
for f in code:
    expected.append('create %08X %s' % (f['addr'], f['name']))
    if not f['name'].startswith('func_'):
        expected.append('rename %08X %s IMPORTED' % (f['addr'], f['name']))
    expected.append('plate %08X quillfer: confidence=%s' % (f['addr'], f['confidence']))
for x in unresolved:
    expected.append('bookmark %08X quillfer unresolved %s $%d' % (x['pc'], x['kind'], x['reg']))
check(ran.stdout.split('\n')[:-1] == expected, 'script run output: ' + ran.stdout[:300])

# --- listing: sections of the code records, words from the image, mnemonics as objdump reads them ---
exe = open(stem + '.exe', 'rb').read()
t_addr, t_size = struct.unpack_from('<II', exe, 0x18)
theirs = {}
for line in open(stem + '.objdump.txt'):
    m = re.match(r'([0-9a-f]{8}):\t([0-9a-f]{8}) \t(\S+)', line)
    if m:
        theirs[int(m.group(1), 16)] = (int(m.group(2), 16), m.group(3))
starts = {f['addr']: f['name'] for f in funcs}
text = open(listing, encoding='utf-8').read()
rule = '\n/* ------------------------------------------------------------ */\n'
sections = text.split(rule)
check(sections[0] == '' and len(sections) == len(code) + 1, 'one section per code record')
compared = 0
for f, section in zip(code, sections[1:]):
    where = 'section of %08X' % f['addr']
    lines = section.split('\n')
    check(lines[0] == '/* %s  [0x%08X..0x%08X)  %d bytes */' % (f['name'], f['addr'], f['end'], f['size']),
          where + ': header')
    check(lines[1] == '/* %s  confidence=%s (%s) */' % (f['sig']['prototype'], f['confidence'],
                                                          f['confidence_reason']), where + ': grade line')
    pcs = []
    previous_label = None
    for line in lines[2:]:
        m = re.match(r'\.L_([0-9A-F]{8}):$', line)
        if m:
            previous_label = int(m.group(1), 16)
            continue
        m = re.match(r'    ([0-9A-F]{8})  ([0-9A-F]{8})  (.*)$', line)
        if not m:
            continue
        pc, word, ours = int(m.group(1), 16), int(m.group(2), 16), m.group(3)
        if previous_label is not None:
            check(previous_label == pc and pc != f['addr'], where + ': label %08X' % previous_label)
            previous_label = None
        pcs.append(pc)
        check(word == struct.unpack_from('<I', exe, 0x800 + pc - t_addr)[0], where + ': word at %08X' % pc)
        mnemonic = ours.split(' ')[0]
        if pc in theirs:
            compared += 1
            check(theirs[pc][0] == word, where + ': objdump word at %08X' % pc)
            # objdump keeps two aliases even with -M no-aliases, and prints a GTE command as "c2 <command>"
            check((mnemonic, theirs[pc][1]) in (('nop', 'sll'), ('subu', 'negu'), ('gte', 'c2'))
                  or mnemonic == theirs[pc][1],
                  where + ': %08X is %s, objdump reads %s' % (pc, ours, theirs[pc][1]))
        else:
            check(word == 0 and ours == 'nop', where + ': %08X not in objdump' % pc)  # objdump skips zeros
        m = re.match(r'j(al)? +0x([0-9A-F]{8})( <(.*)>)?$', ours)
        if m:
            target = int(m.group(2), 16)
            check(m.group(4) == starts.get(target), where + ': name of the target at %08X' % pc)
    loaded = [pc for pc in range(f['addr'], f['end'], 4) if pc + 4 <= t_addr + t_size]
    check(pcs == loaded, where + ': every word of the range')
check(compared > 0, 'no line compared with objdump')

for p in problems:
    print('PROBLEM ' + p)
sys.exit(1 if problems else 0)
PY
}

# --- every fixture: all four files, checked --------------------------------------------------------------
for image in "$fixtures"/exe/*.exe; do
    name=$(basename "$image" .exe)
    d=$work/$name
    run "$image" --quiet --out "$d/o" --emit-symbol-addrs "$d/syms.txt" --emit-ghidra "$d/import.py" \
        --emit-tsv "$d/funcs.tsv" --disasm "$d/listing.s"
    printf '  wrote %s\n' "$d/o/analysis.json, edges.json, indirect.json, refs.json" "$d/syms.txt" "$d/import.py" \
        "$d/funcs.tsv" "$d/listing.s" >"$work/expected"
    expect "$name: all writers" 0 "$work/expected" ""
    check_outputs "$d/o" "$fixtures/exe/$name" "$d/funcs.tsv" "$d/syms.txt" "$d/import.py" "$d/listing.s" \
        >"$work/check" 2>&1 || fail "$name: $(cat "$work/check")"
done

exe=$fixtures/exe/calls.exe
c=$work/calls

# --- the Ghidra script under Jython 2.7, as Ghidra runs it -------------------------------------------------
if command -v jython >/dev/null; then
    /usr/bin/python3 "$work/ghidra_stub.py" "$c/import.py" >"$work/py3.out" 2>&1
    jython "$work/ghidra_stub.py" "$c/import.py" >"$work/jython.out" 2>&1 || fail "jython: $(tail -5 "$work/jython.out")"
    cmp -s "$work/py3.out" "$work/jython.out" || fail "jython and python3 runs differ: $(head -3 "$work/jython.out")"
    grep -q '^quillfer: [1-9][0-9]* functions created' "$work/jython.out" || fail "jython: no summary line"
    # without the encoding line Python 2 refuses the script: the line is what makes it load
    grep -v '^# -\*- coding' "$c/import.py" >"$work/no_coding.py"
    ! jython "$work/ghidra_stub.py" "$work/no_coding.py" >/dev/null 2>&1 || fail "jython loads the script without its encoding line"
else
    fail "jython is not installed (scripts/install-deps.sh)"
fi

# --- comparison with edited tables ------------------------------------------------------------------------
/usr/bin/python3 - "$c/funcs.tsv" "$work/edited.tsv" "$work/diff.expected" <<'PY'
import sys
lines = open(sys.argv[1]).read().split('\n')[:-1]
rows = [l.split('\t') for l in lines[1:]]
code = [r for r in rows if r[3] != 'data' and int(r[1]) >= 8]
gone, grown, regraded, both = code[0], code[1], code[2], code[3]
flip = {'verified': 'high', 'high': 'verified', 'medium': 'low', 'low': 'medium'}
edited = []
for r in rows:
    r = list(r)
    if r == gone:
        continue
    if r == grown:
        r[1] = str(int(r[1]) + 4)
    if r == regraded:
        r[3] = flip[r[3]]
    if r == both:
        r[1] = str(int(r[1]) - 4)
        r[3] = flip[r[3]]
    edited.append(r)
edited.append(['0x80000010', '8', 'vanished_function', 'high', '0', 'void', '0', '0', '0', '', 'leaf'])
open(sys.argv[2], 'w').write('\n'.join([lines[0]] + ['\t'.join(r) for r in edited]) + '\n')
expected = []
for r in rows:
    if r == gone:
        expected.append('  + %s  %-28s %s (%s bytes)' % (r[0], r[2], r[3], r[1]))
    if r == grown or r == both:
        expected.append('  ~ %s  %-28s size %d -> %s' % (r[0], r[2], int(r[1]) + (4 if r == grown else -4), r[1]))
    if r == regraded or r == both:
        expected.append('  ~ %s  %-28s %s -> %s' % (r[0], r[2], flip[r[3]], r[3]))
expected.append('  - 0x80000010  vanished_function            high (no longer discovered)')
open(sys.argv[3], 'w').write('\n'.join(expected) + '\n\n  1 added, 1 removed, 2 resized, 2 confidence changes\n\n')
PY
{ printf '\n=== diff vs %s ===\n' "$work/edited.tsv"; cat "$work/diff.expected"; } >"$work/expected"
run "$exe" --quiet --diff "$work/edited.tsv"
expect "--diff edited table" 0 "$work/expected" ""

printf '\n=== diff vs %s ===\n\n  0 added, 0 removed, 0 resized, 0 confidence changes\n\n' "$c/funcs.tsv" >"$work/expected"
run "$exe" --quiet --diff "$c/funcs.tsv"
expect "--diff own table" 0 "$work/expected" ""

# --diff naming the table that --emit-tsv replaces compares against the earlier table
cp "$work/edited.tsv" "$work/same.tsv"
for spelling in "$work/same.tsv" "$work/./same.tsv"; do
    cp "$work/edited.tsv" "$work/same.tsv"
    { printf '  wrote %s\n\n=== diff vs %s ===\n' "$spelling" "$work/same.tsv"; cat "$work/diff.expected"; } >"$work/expected"
    run "$exe" --quiet --emit-tsv "$spelling" --diff "$work/same.tsv"
    expect "--emit-tsv and --diff on one file ($spelling)" 0 "$work/expected" ""
    cmp -s "$work/same.tsv" "$c/funcs.tsv" || fail "--emit-tsv and --diff on one file: table not replaced"
done
ln -s same.tsv "$work/link.tsv"
cp "$work/edited.tsv" "$work/same.tsv"
run "$exe" --quiet --emit-tsv "$work/link.tsv" --diff "$work/same.tsv"
grep -q '^  1 added, 1 removed, 2 resized, 2 confidence changes$' "$work/out" ||
    fail "--emit-tsv through a link to the --diff table: $(cat "$work/out")"
# no earlier table: the new one is written, the comparison fails as for any missing table
run "$exe" --quiet --emit-tsv "$work/new.tsv" --diff "$work/new.tsv"
printf '  wrote %s\n' "$work/new.tsv" >"$work/expected"
expect "--emit-tsv and --diff on a new file" 1 "$work/expected" "error: cannot read $work/new.tsv"
cmp -s "$work/new.tsv" "$c/funcs.tsv" || fail "--emit-tsv and --diff on a new file: table not written"

run "$exe" --quiet --diff "$work/missing.tsv"
expect "--diff missing table" 1 /dev/null "error: cannot read $work/missing.tsv"
mkdir "$work/folder.tsv"
run "$exe" --quiet --diff "$work/folder.tsv"
expect "--diff a folder" 1 /dev/null "error: cannot read $work/folder.tsv"

# --- symbols merge ----------------------------------------------------------------------------------------
s=$work/sym/symbols.toml
run "$exe" --quiet --out "$work/sym/o" --symbols "$s" --emit-symbols --min-confidence medium
[ "$rc" -eq 0 ] || fail "merge into a new file: exit code $rc: $(cat "$work/err")"
/usr/bin/python3 - "$s" "$work/sym/o/analysis.json" "$work/out" <<'PY' || fail "merge into a new file: $(cat "$work/check")"
import json, sys, tomllib
raw = open(sys.argv[1], 'rb').read()
doc = tomllib.loads(raw.decode('utf-8'))
funcs = json.load(open(sys.argv[2]))['functions']
want = [f for f in funcs if not f['is_data'] and f['confidence'] in ('verified', 'high', 'medium')]
got = doc['func']
assert [(e['pc'], e['name']) for e in got] == [(f['addr'], f['name']) for f in want], got
assert all(e['emit'] is False and e['status'] == 'guessed' and ' — ' in e['note'] for e in got)
assert raw.decode('utf-8').split('\n')[:3] == [
    '# calls.exe — progressive symbol map',
    '# Discover → label here → manipulate via PSX_FN_* (sync_symbols.py).',
    '# See quillfer/docs/SYMBOLS.md and docs/FUNCTION_DISCOVERY.md.']
assert b'\n# --- appended by `quillfer-analyze --emit-symbols` (medium or better) ---\n' in raw
said = open(sys.argv[3]).read()
assert said == '  wrote %s/analysis.json, edges.json, indirect.json, refs.json\n' \
    '  symbols.toml: 0 existing entries kept, %d appended\n' % (sys.argv[2][:-len('/analysis.json')], len(want)), said
PY
cp "$s" "$work/sym/before.toml"
touch -d '2001-02-03 04:05:06' "$s"
before=$(mtime "$s")
count=$(grep -c '^\[\[func\]\]$' "$s")
printf '  symbols.toml: %s entries, none new\n' "$count" >"$work/expected"
run "$exe" --quiet --symbols "$s" --emit-symbols --min-confidence medium
expect "second merge" 0 "$work/expected" ""
cmp -s "$s" "$work/sym/before.toml" || fail "second merge: the file changed"
[ "$(mtime "$s")" = "$before" ] || fail "second merge: the modification time changed"

# an inline func array reads, but appending [[func]] to it would not: the run fails, the file stays
printf 'func = [ { pc = 0x80010000, name = "entry" } ]\n' >"$work/inline.toml"
cp "$work/inline.toml" "$work/inline.before"
touch -d '2001-02-03 04:05:06' "$work/inline.toml"
before=$(mtime "$work/inline.toml")
run "$exe" --quiet --symbols "$work/inline.toml" --emit-symbols
[ "$rc" -eq 1 ] && grep -q '^error: symbols.toml parse failed: ' "$work/err" && [ ! -s "$work/out" ] ||
    fail "inline array: exit $rc, '$(cat "$work/out" "$work/err")'"
cmp -s "$work/inline.toml" "$work/inline.before" && [ "$(mtime "$work/inline.toml")" = "$before" ] ||
    fail "inline array: the file changed"
[ "$(ls "$work" | grep -c '^inline')" -eq 2 ] || fail "inline array: a temporary file was left"

# a file the user cannot read: an error, and the file stays (run as an unprivileged user when root)
printf '# mine\n' >"$work/sym/locked.toml"
chmod 000 "$work/sym/locked.toml"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    chmod 755 "$work" "$work/sym"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
"${as_user[@]}" "$tool" "$exe" --quiet --symbols "$work/sym/locked.toml" --emit-symbols >"$work/out" 2>"$work/err"
rc=$?
expect "unreadable symbols file" 1 /dev/null "error: symbols.toml parse failed: $work/sym/locked.toml cannot be read"
chmod 600 "$work/sym/locked.toml"
[ "$(cat "$work/sym/locked.toml")" = "# mine" ] || fail "unreadable symbols file: the file changed"

# --- a crafted image name stays inside its comment lines ---------------------------------------------------
crafted=$'q\n[[func]]\npc = 1\nname = "evil"\nraise SystemExit(7)\n.exe'
mkdir -p "$work/crafted"
cp "$exe" "$work/crafted/$crafted"
run "$work/crafted/$crafted" --quiet --symbols "$work/crafted/s.toml" --emit-symbols \
    --emit-ghidra "$work/crafted/import.py" --emit-symbol-addrs "$work/crafted/syms.txt"
[ "$rc" -eq 0 ] || fail "crafted name: exit code $rc: $(cat "$work/err")"
/usr/bin/python3 - "$work/crafted" "$work/ghidra_stub.py" <<'PY' || fail "crafted name"
import subprocess, sys, tomllib
d, stub = sys.argv[1:3]
doc = tomllib.load(open(d + '/s.toml', 'rb'))
assert all(e['pc'] != 1 for e in doc['func']), 'an entry came from the name'
first = open(d + '/s.toml', encoding='utf-8').readline()
assert first == '# q?[[func]]?pc = 1?name = "evil"?raise SystemExit(7)?.exe — progressive symbol map\n', first
assert open(d + '/syms.txt', encoding='utf-8').readline().startswith('// q?[[func]]?pc = 1?')
ran = subprocess.run([sys.executable, stub, d + '/import.py'], capture_output=True, text=True)
assert ran.returncode == 0 and ran.stdout.startswith('quillfer: '), (ran.returncode, ran.stderr[-300:])
PY

# --- names with control characters, through every writer ---------------------------------------------------
# One table of hostile names, given by TOML escapes: every line-based output and the console show them with
# each control character as \xHH, JSON and the Ghidra script carry them exactly, and the symbols merge keeps
# them. The expected text is worked out here from Unicode's own control category (Cc), not from our code.
h=$work/hostile
mkdir -p "$h"
/usr/bin/python3 - "$c/o/analysis.json" "$h/s.toml" <<'PY'
import json, sys
names = ['line\\u000Afeed', 'tab\\u0009here', '\\u001B[31mred\\u001B[0m', 'nul\\u0000byte', 'del\\u007Fete',
         'carriage\\u000Dreturn', 'c1\\u009B2J', 'gr\u00f6\u00dfe_\u95a2\u6570']
code = [f for f in json.load(open(sys.argv[1]))['functions'] if not f['is_data']]
assert len(code) > len(names)
with open(sys.argv[2], 'w', encoding='utf-8') as out:
    for f, name in zip(code, names):
        out.write('[[func]]\npc = 0x%08X\nname = "%s"\n' % (f['addr'], name))
PY
cp "$h/s.toml" "$h/s.before"
run "$exe" --top 100 --symbols "$h/s.toml" --emit-symbols --min-confidence low --out "$h/o" --emit-tsv "$h/f.tsv" \
    --disasm "$h/l.s" --emit-symbol-addrs "$h/syms.txt" --emit-ghidra "$h/import.py"
[ "$rc" -eq 0 ] && [ ! -s "$work/err" ] || fail "hostile names: exit code $rc: $(cat "$work/err")"
cp "$work/out" "$h/console"
# an earlier table without two of the named rows, and with a row that holds raw control characters
/usr/bin/python3 - "$h/f.tsv" "$h/earlier.tsv" <<'PY'
import sys
lines = open(sys.argv[1], 'rb').read().split(b'\n')[:-1]
rows = [lines[0]] + [l for l in lines[1:] if not l.split(b'\t')[2].startswith((b'line', b'tab'))]
rows.append(b'0x80000010\t8\tgone\x1b]0;title\x07\thigh\x1b[2J\t0\tvoid\t0\t0\t0\t\tleaf')
open(sys.argv[2], 'wb').write(b'\n'.join(rows) + b'\n')
PY
run "$exe" --quiet --symbols "$h/s.toml" --diff "$h/earlier.tsv"
[ "$rc" -eq 0 ] && [ ! -s "$work/err" ] || fail "hostile names, --diff: exit code $rc: $(cat "$work/err")"
/usr/bin/python3 - "$h" "$work/out" "$work/ghidra_stub.py" <<'PY' || fail "hostile names"
import csv, json, re, subprocess, sys, tomllib, unicodedata
h, diff, stub = sys.argv[1:4]
problems = []
def check(ok, text):
    if not ok:
        problems.append(text)

def shown(text):
    return ''.join(''.join('\\x%02X' % b for b in ch.encode()) if unicodedata.category(ch) == 'Cc' else ch
                   for ch in text)

def lines_only(where, text):
    check(all(ch == '\n' or unicodedata.category(ch) != 'Cc' for ch in text), where + ': a raw control character')

before = tomllib.load(open(h + '/s.before', 'rb'))['func']
names = {e['pc']: e['name'] for e in before}
funcs = json.load(open(h + '/o/analysis.json'))['functions']
code = [f for f in funcs if not f['is_data']]

# JSON and the symbols file carry the names exactly; the merge appended the rest after the kept bytes
check({f['addr']: f['name'] for f in funcs if f['addr'] in names} == names, 'JSON names')
merged = open(h + '/s.toml', 'rb').read()
check(merged.startswith(open(h + '/s.before', 'rb').read()), 'merge: the existing bytes kept')
check([(e['pc'], e['name']) for e in tomllib.loads(merged.decode())['func']] ==
      [(e['pc'], e['name']) for e in before] + [(f['addr'], f['name']) for f in code if f['addr'] not in names],
      'merge: entries read back')

# the Ghidra script run under stand-ins creates the functions under their exact names
ran = subprocess.run([sys.executable, stub, h + '/import.py'], capture_output=True,
                     env={'PYTHONIOENCODING': 'utf-8'})
check(ran.returncode == 0, 'script run: %r' % ran.stderr[-300:])
check(all(('create %08X %s\n' % (f['addr'], f['name'])).encode() in ran.stdout for f in code), 'script names')

# the function table: one row per record, the names escaped
text = open(h + '/f.tsv', encoding='utf-8', newline='').read()
lines_only('table', text.replace('\t', ' '))
rows = list(csv.reader(open(h + '/f.tsv', newline='', encoding='utf-8'), delimiter='\t', quoting=csv.QUOTE_NONE))
check(len(rows) == len(funcs) + 1 and all(len(r) == 11 for r in rows), 'table rows: %d' % len(rows))
check([r[2] for r in rows[1:]] == [shown(f['name']) for f in funcs], 'table names')

# the listing: one section per code record, its header and the jal targets' names escaped (files are read
# with newline='' so that a raw carriage return is not taken for a line end)
text = open(h + '/l.s', encoding='utf-8', newline='').read()
lines_only('listing', text)
sections = text.split('\n/* ------------------------------------------------------------ */\n')[1:]
check(len(sections) == len(code), 'listing sections')
for f, section in zip(code, sections):
    head = section.split('\n')
    check(head[0].startswith('/* %s  [0x%08X..' % (shown(f['name']), f['addr'])), 'listing header ' + head[0])
    check(head[1].startswith('/* %s  confidence=' % shown(f['sig']['prototype'])), 'listing grade line ' + head[1])
by_addr = {f['addr']: f['name'] for f in funcs}
targets = re.findall(r' jal +0x([0-9A-F]{8}) <(.*)>$', text, re.M)
check(any(int(a, 16) in names for a, _ in targets), 'listing: no call to a named function')
check(all(name == shown(by_addr[int(a, 16)]) for a, name in targets), 'listing call names')

# the symbol list
text = open(h + '/syms.txt', encoding='utf-8', newline='').read()
lines_only('symbol list', text)
check(text.split('\n')[2:-1] == ['%s = 0x%08X; // type:func size:0x%X conf:%s%s' % (
    shown(f['name']), f['addr'], f['size'], f['confidence'], ' named' if f['user_named'] else '') for f in code],
    'symbol list lines')

# the console: the report lists every function, and the comparison names what it read from the table
text = open(h + '/console', encoding='utf-8', newline='').read()
lines_only('console', text)
for f in code:
    check(re.search(r'^ +\d+ callers  0x%08X  %s +%s +%s$' % (f['addr'], re.escape(shown(f['name'])),
          f['confidence'], re.escape(shown(f['sig']['prototype']))), text, re.M), 'console line of %08X' % f['addr'])
text = open(diff, encoding='utf-8', newline='').read()
lines_only('comparison', text)
added = [f for f in funcs if f['name'].startswith(('line', 'tab'))]
check(all('  + 0x%08X  %-28s %s (' % (f['addr'], shown(f['name']), f['confidence']) in text for f in added),
      'comparison: added rows')
check('  - 0x80000010  %-28s %s (no longer discovered)\n' % ('gone\\x1B]0;title\\x07', 'high\\x1B[2J') in text,
      'comparison: removed row')
check('  2 added, 1 removed, 0 resized, 0 confidence changes' in text, 'comparison counts')

for p in problems:
    print('PROBLEM ' + p)
sys.exit(1 if problems else 0)
PY

# --- listing of one function --------------------------------------------------------------------------------
inside=$(/usr/bin/python3 -c '
import json, sys
f = [f for f in json.load(open(sys.argv[1]))["functions"] if not f["is_data"] and f["size"] >= 8][1]
print("0x%08X %s" % (f["addr"] + 4, f["name"]))' "$c/o/analysis.json")
run "$exe" --quiet --disasm "$work/one.s" --at "${inside% *}"
printf '  wrote %s\n' "$work/one.s" >"$work/expected"
expect "--at inside a function" 0 "$work/expected" ""
[ "$(grep -c '^/\* ---' "$work/one.s")" -eq 1 ] && grep -q "^/\* ${inside#* }  \[" "$work/one.s" ||
    fail "--at inside a function: $(head -3 "$work/one.s")"
run "$exe" --quiet --disasm "$work/none.s" --at 0x80000000
expect "--at outside every function" 1 /dev/null "error: no function at or containing 0x80000000"
[ -e "$work/none.s" ] && [ ! -s "$work/none.s" ] || fail "--at outside every function: no empty listing"

# --- write failures: an error line, exit 1, never a wrote line ----------------------------------------------
if [ -w /dev/full ]; then
    for option in --emit-tsv --emit-symbol-addrs --emit-ghidra --disasm; do
        run "$exe" --quiet "$option" /dev/full
        expect "$option /dev/full" 1 /dev/null "error: cannot write /dev/full"
    done
fi

finish "analyze reports"
