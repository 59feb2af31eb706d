#!/usr/bin/env bash
# Growth per doubling of quillfer-analyze on the crafted shapes, counted in instructions with valgrind's
# callgrind. A count is the same on every run, so this shows whether a path grows faster than the input
# where wall times on a shared machine swing too much to tell 2.0 from 2.3 (see analyze_vs_objdump.sh
# for the times themselves).
#
# Usage: tests/bench/analyze_growth.sh   (builds a release quillfer-analyze in build-bench-d)
# Prints, per shape and mode, the millions of instructions at 512 KiB, 1 MiB and 2 MiB and each growth.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tests/bench/release_analyzer.sh
. "$root/tests/bench/release_analyzer.sh"

# make <shape> <bytes> <file>: the generators' own shape names
make_image() {
    case $1 in
    many | per-func) python3 "$root/tests/bench/gen_switch_shapes.py" --shape "$1" --size "$2" "$3" ;;
    *) python3 "$root/tests/bench/gen_call_shapes.py" "$1" "$2" "$3" ;;
    esac
}
# instructions <image> [mode]: what callgrind counted for one run
instructions() {
    valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$tool" "$@" --quiet \
        >/dev/null 2>"$work/callgrind.err"
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/callgrind.err"
}

sizes=(524288 1048576 2097152)
printf '%-12s %-8s %12s %18s %18s\n' shape mode "512 KiB" "1 MiB (growth)" "2 MiB (growth)"
for shape in per-func many jal-chain deep-chain many-leaves jr-runs jalr-chain; do
    for size in "${sizes[@]}"; do make_image "$shape" "$size" "$work/$shape-$size.exe"; done
    for mode in default --exact; do
        counts=()
        for size in "${sizes[@]}"; do
            if [ "$mode" = default ]; then
                counts+=("$(instructions "$work/$shape-$size.exe")")
            else
                counts+=("$(instructions "$work/$shape-$size.exe" --exact)")
            fi
        done
        /usr/bin/python3 - "$shape" "$mode" "${counts[@]}" <<'PY'
import sys
shape, mode, *counts = sys.argv[1:]
n = [int(c) for c in counts]
cells = [f"{n[0] / 1e6:10.0f}M"] + [f"{n[i] / 1e6:10.0f}M x{n[i] / n[i - 1]:4.2f}" for i in (1, 2)]
print(f"{shape:<12} {mode:<8} {cells[0]:>12} {cells[1]:>18} {cells[2]:>18}")
PY
    done
done
