#!/usr/bin/env bash
# End-to-end timing of quillfer-analyze beside binutils' objdump on the same program bytes. Prints the
# median wall time of each and their ratios, all measured in one run (the programs alternate, so machine
# load affects all alike).
#
# Usage: tests/bench/analyze_vs_objdump.sh [--writers-only | --shapes-only] [runs]
#   (builds a release quillfer-analyze in build-bench-d)
#
# Writers section (--writers-only, `runs` rounds, default 11): the largest fixture and a generated 2 MB
# image, each with the default analysis, --out, --exact --out, and every writer at once.
#
# Crafted shapes section (--shapes-only): images shaped to stress one path, at 64 KiB to 2 MiB, with the
# median time of the default mode and of --exact, the ratio to objdump and the growth per doubling
# (time at 2n / time at n). Eleven rounds, each going through every size of the shape in turn, so that a
# slow stretch of a shared machine touches all sizes alike; analyze_growth.sh counts the same growth in
# instructions, which no other load changes. A run over $shape_cap seconds (default 10) stops that mode
# at its size and the larger ones, and a run that fails is shown as such, so the whole script stays
# within about a quarter of an hour.
# The images come from two generators, each writing a PS-X EXE (2048-byte header, then BYTES of program):
#     python3 tests/bench/gen_switch_shapes.py --shape NAME --size BYTES FILE
#     python3 tests/bench/gen_call_shapes.py NAME BYTES FILE
# The shapes, as labelled below (the generator's own name in brackets):
#   switch-per-function [per-func]  one switch per function
#   many-switches [many]            many switches in one function, each falling into the next
#   jal-chain, deep-chain, many-leaves, jr-runs, jalr-chain (same names): a long `jal next; nop` chain, a
#   deep call chain, the entry calling many two-word functions, runs of `jr` on a register, and an
#   unresolvable `jalr` before a chain
# A generator that is missing is skipped with a line saying so; a shape it refuses, likewise.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
section=all
case ${1:-} in
--writers-only) section=writers; shift ;;
--shapes-only) section=shapes; shift ;;
esac
runs=${1:-11}
shape_cap=${shape_cap:-10}
# shellcheck source=tests/bench/release_analyzer.sh
. "$root/tests/bench/release_analyzer.sh"

# The largest fixture, and a 2 MB image of generated functions: prologue, constants, loads and stores,
# forward branches, calls to other functions, a few jump-register calls, epilogue.
by_size=$(ls -S "$root"/tests/fixtures/exe/*.exe)
largest=${by_size%%$'\n'*}
/usr/bin/python3 - "$work/big.exe" <<'PY'
import random, struct, sys
random.seed(2026)
base, size = 0x80000000, 0x200000
words = []
starts = []
while len(words) * 4 < size - 4096:
    starts.append(base + 4 * len(words))
    body = random.randint(20, 160)
    words += [0x27BDFFE0, 0xAFBF001C, 0xAFB00018]            # addiu sp,-32; sw ra; sw s0
    for i in range(body):
        r = random.random()
        if r < 0.08 and len(starts) > 1:
            words += [0x0C000000 | ((random.choice(starts) >> 2) & 0x3FFFFFF), 0]   # jal; nop
        elif r < 0.16:
            words += [0x3C048001, 0x24840000 | random.randint(0, 0x7FFF)]       # lui a0; addiu a0
        elif r < 0.30:
            words.append(0x8C820000 | random.randint(0, 0x7FFC) & ~3)          # lw v0, n(a0)
        elif r < 0.38:
            words.append(0xAFA20010)                                           # sw v0,16(sp)
        elif r < 0.44:
            words += [0x10400000 | random.randint(1, 6), 0]                    # beq v0,zero,+n; nop
        elif r < 0.45:
            words += [0x0320F809, 0]                                           # jalr t9; nop
        else:
            words.append(0x00851021)                                           # addu v0,a0,a1
    words += [0x8FB00018, 0x8FBF001C, 0x03E00008, 0x27BD0020]  # restore; jr ra; addiu sp,32
words = words[: size // 4]
words += [0] * (size // 4 - len(words))
header = bytearray(2048)
header[0:8] = b"PS-X EXE"
struct.pack_into("<IIII", header, 0x10, base, 0, base, size)
with open(sys.argv[1], "wb") as f:
    f.write(header)
    f.write(struct.pack("<%dI" % len(words), *words))
PY

# every_writer <image>: the arguments that run every writer at once (the symbols file starts absent)
every_writer() {
    echo "$1" --quiet --out "$work/out" --symbols "$work/w/symbols.toml" --emit-symbols --min-confidence low \
        --emit-symbol-addrs "$work/w/symbol_addrs.txt" --emit-ghidra "$work/w/import.py" \
        --emit-tsv "$work/w/functions.tsv" --disasm "$work/w/listing.s" --scan-widescreen \
        --emit-ws-sites "$work/w/ws.toml"
}

# measure <label> <image>: alternates objdump with four runs of ours (the default analysis, the same with
# the JSON documents written, exact discovery with them, every writer at once) `runs` times; prints the
# medians and the ratios
measure() {
    local label=$1 image=$2
    tail -c +2049 "$image" >"$work/text.bin"
    mkdir -p "$work/w"
    local plain=() out=() exact=() writers=() theirs=()
    # seconds <command...>: the wall time of one run
    seconds() {
        local t0 t1
        t0=$(date +%s.%N)
        "$@" >/dev/null 2>&1
        t1=$(date +%s.%N)
        echo "$t1 - $t0" | bc
    }
    for _ in $(seq "$runs"); do
        plain+=("$(seconds "$tool" "$image" --quiet)")
        out+=("$(seconds "$tool" "$image" --quiet --out "$work/out")")
        exact+=("$(seconds "$tool" "$image" --quiet --exact --out "$work/out")")
        rm -f "$work/w/symbols.toml"
        # shellcheck disable=SC2046 # the paths hold no spaces: they are under mktemp's directory
        writers+=("$(seconds "$tool" $(every_writer "$image"))")
        theirs+=("$(seconds mipsel-linux-gnu-objdump -D -b binary -m mips:3000 -EL "$work/text.bin")")
    done
    /usr/bin/python3 - "$label" "$(stat -c %s "$image")" "${plain[*]}" "${out[*]}" "${exact[*]}" \
        "${writers[*]}" "${theirs[*]}" <<'PY'
import statistics, sys
label, size = sys.argv[1], int(sys.argv[2])
plain, out, exact, writers, theirs = (statistics.median(map(float, a.split())) for a in sys.argv[3:8])
print(f"{label} ({size} bytes, {len(sys.argv[3].split())} runs, medians): objdump -D {theirs * 1000:.1f} ms")
rows = (("quillfer-analyze", plain), ("  with --out", out), ("  --exact --out", exact),
        ("  every writer", writers))
for name, t in rows:
    print(f"  {name:<20} {t * 1000:8.1f} ms   ratio to objdump {t / theirs:5.2f}")
PY
}

if [ "$section" != shapes ]; then
    measure "largest fixture ($(basename "$largest"))" "$largest"
    measure "generated 2 MB image" "$work/big.exe"
fi
[ "$section" = writers ] && exit 0

# The crafted shapes: per generator and shape, every size in turn, objdump and both modes alternating.
/usr/bin/python3 - "$root" "$tool" "$work" "$shape_cap" <<'PY'
import os, statistics, subprocess, sys, threading, time
root, tool, work, cap = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])
# Label -> the generator's own arguments before the size and output file.
switch_args = lambda name: lambda size, out: ["--shape", name, "--size", str(size), out]
call_args = lambda name: lambda size, out: [name, str(size), out]
generators = {
    "gen_switch_shapes.py": {"switch-per-function": switch_args("per-func"), "many-switches": switch_args("many")},
    "gen_call_shapes.py": {name: call_args(name)
                           for name in ["jal-chain", "deep-chain", "many-leaves", "jr-runs", "jalr-chain"]},
}
sizes = [64 << 10, 128 << 10, 256 << 10, 512 << 10, 1 << 20, 2 << 20]
rounds = 11
objdump = ["mipsel-linux-gnu-objdump", "-D", "-b", "binary", "-m", "mips:3000", "-EL"]


def seconds(command):
    """Wall time of one run; None past the cap, "failed" when it exits with an error."""
    # a blocking wait with a timer that kills at the cap: subprocess's own timeout polls in steps of up
    # to 50 ms, which would round every short run
    start = time.perf_counter()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    timer = threading.Timer(cap, child.kill)
    timer.start()
    code = child.wait()
    elapsed = time.perf_counter() - start
    timer.cancel()
    if elapsed >= cap:
        return None
    return elapsed if code == 0 else "failed"


def cell(t, theirs, before):
    if t is None or t == "failed":
        return f"{'> %g s' % cap if t is None else 'failed':>10} {'':>6} {'':>6}"
    growth = f"{t / before:6.2f}" if before else f"{'':>6}"
    return f"{t * 1000:8.1f}ms {t / theirs:6.2f} {growth}"


print(f"\ncrafted shapes (medians of {rounds} rounds; "
      f"a run over {cap:g} s ends that mode from its size on)")
for generator, shapes in generators.items():
    script = os.path.join(root, "tests", "bench", generator)
    if not os.path.exists(script):
        print(f"  skipped {generator}: tests/bench/{generator} is missing")
        continue
    for shape, arguments in shapes.items():
        print(f"  {shape}\n    {'size':>8} {'objdump':>10} {'default':>10} {'ratio':>6} {'growth':>6}"
              f" {'--exact':>10} {'ratio':>6} {'growth':>6}")
        images = {}  # size -> (the image, its program bytes for objdump)
        for size in sizes:
            image = os.path.join(work, f"shape-{size}.exe")
            made = subprocess.run(["python3", script] + arguments(size, image),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            if made.returncode != 0:
                print(f"    skipped {shape} at {size} bytes: {generator} failed: {made.stderr.strip()[:120]}")
                break
            text = os.path.join(work, f"shape-{size}.bin")
            with open(image, "rb") as f, open(text, "wb") as g:
                g.write(f.read()[2048:])
            images[size] = (image, text)
        times = {size: {"objdump": [], "": [], "--exact": []} for size in images}
        stopped = {"": None, "--exact": None}  # the smallest size whose run went over the cap
        failed = set()  # (mode, size)
        # Each round goes through every size in turn: a slow stretch of the machine, which can last
        # seconds, then touches all sizes alike instead of the one measured at the time.
        for _ in range(rounds):
            for size, (image, text) in images.items():
                times[size]["objdump"].append(seconds(objdump + [text]))
                for mode in ("", "--exact"):
                    if stopped[mode] is not None and size >= stopped[mode]:
                        continue
                    t = seconds([tool, image, "--quiet"] + ([mode] if mode else []))
                    if t is None:
                        stopped[mode] = size
                    elif t == "failed":
                        failed.add((mode, size))
                    else:
                        times[size][mode].append(t)
        before = {"": None, "--exact": None}
        for size in images:
            theirs = statistics.median(times[size]["objdump"])
            cells = []
            for mode in ("", "--exact"):
                over = stopped[mode] is not None and size >= stopped[mode]
                t = statistics.median(times[size][mode]) if not over and times[size][mode] else None
                if (mode, size) in failed:
                    t = "failed"
                cells.append(cell(t, theirs, before[mode]))
                before[mode] = t if isinstance(t, float) else None
            print(f"    {size >> 10:>5}KiB {theirs * 1000:8.1f}ms {cells[0]} {cells[1]}")
PY
