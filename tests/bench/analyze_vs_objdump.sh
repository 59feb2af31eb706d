#!/usr/bin/env bash
# End-to-end timing of quillfer-analyze beside binutils' objdump on the same program bytes: the largest
# fixture image and a generated 2 MB image. Prints the median wall time of each and their ratios, all
# measured in one run (the programs alternate, so machine load affects all alike).
# Usage: tests/bench/analyze_vs_objdump.sh [runs]   (builds a release quillfer-analyze in build-bench-d)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-11}
build=$root/build-bench-d
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLFER_TESTS=OFF >/dev/null
cmake --build "$build" --target quillfer-analyze >/dev/null
tool=$build/analyze/quillfer-analyze
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The largest fixture, and a 2 MB image of generated functions: prologue, constants, loads and stores,
# forward branches, calls to other functions, a few jump-register calls, epilogue.
largest=$(ls -S "$root"/tests/fixtures/exe/*.exe | head -n 1)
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

# measure <label> <image>: alternates objdump with three runs of ours (the default analysis, the same with
# the JSON documents written, exact discovery with them) `runs` times; prints the medians and the ratios
measure() {
    local label=$1 image=$2
    tail -c +2049 "$image" >"$work/text.bin"
    local plain=() out=() exact=() theirs=()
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
        theirs+=("$(seconds mipsel-linux-gnu-objdump -D -b binary -m mips:3000 -EL "$work/text.bin")")
    done
    /usr/bin/python3 - "$label" "$(stat -c %s "$image")" "${plain[*]}" "${out[*]}" "${exact[*]}" \
        "${theirs[*]}" <<'PY'
import statistics, sys
label, size = sys.argv[1], int(sys.argv[2])
plain, out, exact, theirs = (statistics.median(map(float, a.split())) for a in sys.argv[3:7])
print(f"{label} ({size} bytes, {len(sys.argv[3].split())} runs, medians): objdump -D {theirs * 1000:.1f} ms")
for name, t in (("quillfer-analyze", plain), ("  with --out", out), ("  --exact --out", exact)):
    print(f"  {name:<20} {t * 1000:8.1f} ms   ratio to objdump {t / theirs:5.2f}")
PY
}

measure "largest fixture ($(basename "$largest"))" "$largest"
measure "generated 2 MB image" "$work/big.exe"
