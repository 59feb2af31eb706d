#!/usr/bin/env bash
# Black-box tests of the quillfer-analyze command line: usage text, error lines and exit codes, --quiet,
# the seeds file, parser messages and notices, and writers that must never pretend to succeed.
# Arguments: <quillfer-analyze> <launcher (unused)> <fixtures dir>
. "$(dirname "$0")/analyze_harness.sh"
exe=$fixtures/exe/calls.exe

expect_rc() { [ "$rc" -eq "$1" ] || fail "$2: exit code $rc, expected $1"; }
expect_out_file() { cmp -s "$work/out" "$1" || fail "$2: standard output differs: $(head -c 300 "$work/out")"; }
expect_err() { [ "$(cat "$work/err")" = "$1" ] || fail "$2: standard error is '$(cat "$work/err")', expected '$1'"; }
expect_empty() { [ ! -s "$work/$1" ] || fail "$2: $1 is not empty: $(head -c 300 "$work/$1")"; }
expect_contains() { grep -qF -- "$2" "$work/$1" || fail "$3: $1 lacks '$2'"; }
expect_lacks() { ! grep -qF -- "$2" "$work/$1" || fail "$3: $1 has '$2'"; }

cat >"$work/usage" <<'END_OF_USAGE'
quillfer-analyze — static function discovery for PS-X EXE images

USAGE
  quillfer-analyze <EXE> [options]

INPUT
  --symbols <file>     symbols.toml to read names from (and merge back into
                       with --emit-symbols). Existing names always win.
  --entry <0xADDR>     extra seed entry point; repeatable
  --seeds <file>       file of one address per line (# comments allowed)
  --exact              reachability-only partition (no whole-image prologue
                       scan). Fewer, higher-confidence functions.

OUTPUT
  --out <dir>          write analysis.json / edges.json / indirect.json
                       (+ refs.json unless --no-refs)
  --no-refs            skip refs.json (it is the largest artifact)
  --emit-symbols       merge discovered functions into --symbols path
  --min-confidence <c> gate for --emit-symbols: verified|high|medium|low
                       (default: high)
  --emit-symbol-addrs <file>   decomp-style "name = 0xADDR;" map
  --emit-ghidra <file>         Ghidra import script (.py)
  --emit-tsv <file>            one line per function; also the --diff input
  --disasm <file>              annotated listing for --at (or whole image)
  --at <0xADDR>        function to disassemble with --disasm
  --diff <file>        compare against a previous run's TSV

WIDESCREEN
  --scan-widescreen    find [widescreen.cull] site candidates statically
  --ws-w-imms <list>   screen_w_imms override, e.g. 0x140,0x141 (else discovered)
  --ws-h-imms <list>   screen_h_imms override, e.g. 0xF0,0xE0
  --emit-ws-sites <f>  write a ready-to-paste [widescreen.cull] TOML block
  --ws-min-confidence <n>  gate for --emit-ws-sites (default 70)
  --top <n>            rows in the stdout report's top lists (default 15)
  --quiet              suppress the stdout report

Static analysis only. No runtime, trace, or overlay-capture input is consulted.
END_OF_USAGE
[ "$(wc -l <"$work/usage")" -eq 37 ] || fail "the expected usage text itself is not 37 lines"

# --- usage -------------------------------------------------------------------------------------------
run; expect_rc 1 "no arguments"; expect_out_file "$work/usage" "no arguments"; expect_empty err "no arguments"
run --quiet; expect_rc 1 "options only"; expect_out_file "$work/usage" "options only"
run -h; expect_rc 0 "-h"; expect_out_file "$work/usage" "-h"; expect_empty err "-h"
run --help "$exe" --bogus; expect_rc 0 "--help first"; expect_out_file "$work/usage" "--help first"
run --bogus -h; expect_rc 1 "bad option before -h"; expect_err "error: unknown option '--bogus'" "bad option before -h"
expect_empty out "bad option before -h"
run ""; expect_rc 1 "empty argument"; expect_out_file "$work/usage" "empty argument"

# --- error lines, in argument order ------------------------------------------------------------------
while IFS='|' read -r name expected args; do
    # shellcheck disable=SC2086  # the argument list is a word list on purpose
    run $args
    expect_rc 1 "$name"
    expect_err "$expected" "$name"
    expect_empty out "$name"
done <<CASES
value missing|error: --out requires a value|$exe --out
value missing for --top|error: --top requires a value|--top
lone dash|error: unknown option '-'|-
unknown option|error: unknown option '--Quiet'|$exe --Quiet
joined value is no option|error: unknown option '--top=3'|$exe --top=3
second input|error: unexpected argument 'other.exe'|$exe other.exe
address too wide|error: bad address '0x100000000'|$exe --at 0x100000000
bare hex prefix|error: bad address '0x'|$exe --entry 0x
digits then letters|error: bad address '12ab'|$exe --at 12ab
octal with a bad digit|error: bad address '08'|$exe --entry 08
first error wins|error: bad address 'zz'|$exe --entry zz --bogus
missing seeds file|error: cannot read $work/none.txt|$exe --seeds $work/none.txt
folder as seeds file|error: cannot read $work|$exe --seeds $work
missing image|error: Failed to open file: $work/none.exe|$work/none.exe
folder as image|error: Failed to open file: $work|$work
CASES

head -c 2051 "$exe" >"$work/short.exe"
run "$work/short.exe"; expect_rc 1 "short image"
expect_err "error: File too small: 2051 bytes (minimum 2052 bytes)" "short image"

# an ELF program given by mistake: its header bytes are escaped, not sent raw to the terminal
{ cat "$fixtures/exe/calls.elf"; head -c 2048 /dev/zero; } >"$work/program.elf"
run "$work/program.elf"; expect_rc 1 "ELF image"
expect_err "error: Invalid magic identifier. Expected 'PS-X EXE', got '\\x7FELF\\x01\\x01\\x01\\x00'" "ELF image"

# --- addresses that convert --------------------------------------------------------------------------
for value in 80010000 010 0x80010000 0X8001002c -1 " 0x10"; do
    run "$exe" --quiet --at "$value"; expect_rc 0 "--at '$value'"
done

# --- opening line and seeds ------------------------------------------------------------------------------
run "$exe"; expect_rc 0 "plain run"
[ "$(head -n 1 "$work/out")" = "Analyzing calls.exe (384 bytes at 0x80010000)" ] ||
    fail "opening line: $(head -n 1 "$work/out")"
expect_contains out "=== calls.exe ===" "plain run"
expect_contains out "Most-called functions (best first targets for naming):" "plain run"

printf '0x80010020 # add3\r\n# a comment line\r\nsquare\r\n2147549228 and more words\r\n\r\n  0x80010020\r\n' >"$work/seeds.txt"
run "$exe" --seeds "$work/seeds.txt" --entry 0x8001003C --entry 2147549244
expect_rc 0 "seeds"
[ "$(head -n 1 "$work/out")" = "Analyzing calls.exe (384 bytes at 0x80010000) with 3 seed(s)" ] ||
    fail "seed count: $(head -n 1 "$work/out")"
: >"$work/empty.txt"
run "$exe" --seeds "$work/empty.txt"; expect_rc 0 "empty seeds file"
[ "$(head -n 1 "$work/out")" = "Analyzing calls.exe (384 bytes at 0x80010000)" ] || fail "empty seeds file adds seeds"

# --- --quiet and --top -----------------------------------------------------------------------------------
run "$exe" --quiet; expect_rc 0 "--quiet"; expect_empty out "--quiet"; expect_empty err "--quiet"
for top in 0 -3 none; do
    run "$exe" --top "$top"; expect_rc 0 "--top $top"
    expect_lacks out "Most-called" "--top $top"
    expect_contains out "belong to no code function." "--top $top"
done
run "$exe" --top 2; expect_rc 0 "--top 2"
[ "$(grep -c ' callers  0x' "$work/out")" -eq 2 ] || fail "--top 2 does not print two rows"

# --- parser notice and warning -----------------------------------------------------------------------
{ cat "$exe"; head -c 100 /dev/zero; } >"$work/long.exe"
run "$work/long.exe" --quiet; expect_rc 0 "trailing bytes"; expect_empty out "trailing bytes"
expect_err "quillfer: PS-X EXE is 2532 bytes on disc; header declares 2432 (2048 + 384). Using the header-declared program length and ignoring 100 trailing bytes." "trailing bytes"
/usr/bin/python3 - "$exe" "$work/outside.exe" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], 'rb').read())
t_addr, t_size = struct.unpack_from('<II', data, 0x18)
struct.pack_into('<I', data, 0x10, t_addr + t_size)  # entry point just past the text
open(sys.argv[2], 'wb').write(data)
PY
run "$work/outside.exe"; expect_rc 0 "entry outside the text"; expect_empty err "entry outside the text"
expect_contains out "entry 0x80010180" "entry outside the text"

# --- order of work ---------------------------------------------------------------------------------------
run "$exe" --emit-symbols; expect_rc 1 "--emit-symbols without --symbols"
expect_err "error: --emit-symbols requires --symbols <path>" "--emit-symbols without --symbols"
expect_contains out "=== calls.exe ===" "--emit-symbols without --symbols: report first"
(cd "$work" && "$tool" --out --quiet "$exe" >"$work/out" 2>"$work/err")
expect_contains out "Analyzing calls.exe" "--out takes --quiet as its folder"

run "$exe" --quiet --out "$work/j"; expect_rc 0 "--quiet with --out"; expect_empty err "--quiet with --out"
[ "$(cat "$work/out")" = "  wrote $work/j/analysis.json, edges.json, indirect.json, refs.json" ] ||
    fail "--quiet with --out: standard output is '$(cat "$work/out")'"
run "$exe" --quiet --no-refs --out "$work/k"; expect_rc 0 "--no-refs"
[ "$(cat "$work/out")" = "  wrote $work/k/analysis.json, edges.json, indirect.json" ] || fail "--no-refs wrote line"
[ ! -e "$work/k/refs.json" ] || fail "--no-refs still wrote refs.json"
rm -rf "$work/j"
run "$exe" --emit-symbols --out "$work/j"; expect_rc 1 "--emit-symbols after --out"
[ -s "$work/j/analysis.json" ] || fail "--emit-symbols without --symbols: the --out files come first"
# a later writer that fails leaves the earlier writer's file and ends with 1
rm -rf "$work/j"; : >"$work/plain"
run "$exe" --quiet --out "$work/j" --emit-tsv "$work/plain/funcs.tsv"; expect_rc 1 "second writer fails"
grep -q '^error: ' "$work/err" || fail "second writer fails: no error line"
[ -s "$work/j/analysis.json" ] || fail "second writer fails: the first writer's file is gone"

# A writer either does its work (exit 0, its file exists) or says it failed; it never pretends.
while IFS='|' read -r name made args; do
    rm -rf "$work/w"; mkdir -p "$work/w"
    # shellcheck disable=SC2086
    run "$exe" --quiet $args
    if [ "$rc" -eq 0 ]; then
        [ -z "$made" ] || [ -e "$work/w/$made" ] || fail "$name: exit 0 without $made"
    else
        expect_rc 1 "$name"
        grep -q '^error: ' "$work/err" || fail "$name: failed without an error line"
    fi
done <<CASES
json documents|analysis.json|--out $work/w
symbol addresses|syms.txt|--emit-symbol-addrs $work/w/syms.txt
ghidra script|import.py|--emit-ghidra $work/w/import.py
function table|funcs.tsv|--emit-tsv $work/w/funcs.tsv
listing|listing.s|--disasm $work/w/listing.s
widescreen scan||--scan-widescreen
widescreen block|ws.toml|--emit-ws-sites $work/w/ws.toml
comparison||--diff $fixtures/exe/calls.funcs.txt
symbols file||--symbols $work/w/none.toml
exact discovery||--exact
CASES

# --- standard output that cannot be written ------------------------------------------------------------
if [ -w /dev/full ]; then
    "$tool" "$exe" >/dev/full 2>"$work/err"; rc=$?
    expect_rc 1 "full standard output"; expect_err "error: cannot write to standard output" "full standard output"
    "$tool" -h >/dev/full 2>"$work/err"; rc=$?
    expect_rc 1 "usage to a full standard output"
fi

finish "analyze cli"
