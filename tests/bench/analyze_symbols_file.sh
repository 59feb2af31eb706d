#!/usr/bin/env bash
# Reading a large symbols file, against toml11's own parse of it. For the jal-chain image at 64 KiB and at
# 1 MiB (one function per `jal next; nop` pair: 8,192 and 131,072 functions), the symbols file that
# --emit-symbols writes for it, then per round, one after another so that machine load touches all alike:
#   toml11 parse      toml_parse_floor, which only calls toml::parse on the file: the floor
#   same, heap kept   the same with the heap settings the analyser makes for itself (keep_freed_memory,
#                     given here through glibc's tunables): toml11's many small blocks then cost less
#   no --symbols      the analysis alone
#   --symbols         a run that reads the file
#   merge             --symbols --emit-symbols into the same file; nothing is new, so it stays as it is
# Prints the medians of each one's wall time, processor time (user and system, which other load on a
# shared machine moves less) and peak memory (maximum resident set), all from /usr/bin/time's wait; the
# ratio of the two reading runs' times to both floors, and the merge run's peak memory to the read run's.
# At the smaller size it also counts each one's instructions under callgrind, which no other load changes.
#
# Usage: tests/bench/analyze_symbols_file.sh [runs]   (default 5; builds a release build in build-bench-d)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-5}
# shellcheck source=tests/bench/release_analyzer.sh
. "$root/tests/bench/release_analyzer.sh"
cmake -S "$root" -B "$build" -DQUILLFER_BENCH=ON >/dev/null
cmake --build "$build" --target toml_parse_floor >/dev/null
floor=$build/tests/bench/toml_parse_floor

for size in 65536 1048576; do
    image=$work/chain-$size.exe
    symbols=$work/symbols-$size.toml
    /usr/bin/python3 "$root/tests/bench/gen_call_shapes.py" jal-chain "$size" "$image"
    "$tool" "$image" --quiet --symbols "$symbols" --emit-symbols --min-confidence low >/dev/null
    cp "$symbols" "$work/before.toml"
    /usr/bin/python3 - "$runs" "$size" "$symbols" "$floor" "$tool" "$image" "$work/rss" <<'PY'
import re, statistics, subprocess, sys, time
runs, size, symbols, floor, tool, image, rss_file = sys.argv[1:8]
kept = ["env", "GLIBC_TUNABLES=glibc.malloc.mmap_max=0:glibc.malloc.trim_threshold=2147483647"]
commands = {
    "toml11 parse": [floor, symbols],
    "same, heap kept": kept + [floor, symbols],
    "no --symbols": [tool, image, "--quiet"],
    "--symbols": [tool, image, "--quiet", "--symbols", symbols],
    "merge": [tool, image, "--quiet", "--symbols", symbols, "--emit-symbols", "--min-confidence", "low"],
}
seconds = {name: [] for name in commands}
cpu = {name: [] for name in commands}
peak_kb = {name: [] for name in commands}
for _ in range(int(runs)):
    for name, command in commands.items():
        start = time.perf_counter()
        subprocess.run(["/usr/bin/time", "-f", "%M %U %S", "-o", rss_file] + command, check=True,
                       stdout=subprocess.DEVNULL)
        seconds[name].append(time.perf_counter() - start)
        kb, user, system = open(rss_file).read().split()[-3:]
        peak_kb[name].append(int(kb))
        cpu[name].append(float(user) + float(system))
entries = sum(1 for line in open(symbols) if line == "[[func]]\n")
t = {name: statistics.median(v) for name, v in seconds.items()}
c = {name: statistics.median(v) for name, v in cpu.items()}
m = {name: statistics.median(v) for name, v in peak_kb.items()}
print(f"symbols file of {entries} entries ({int(size) >> 10} KiB jal chain), medians of {runs} runs")
print(f"  {'':<15} {'wall s':>8} {'cpu s':>8} {'peak MB':>8}   {'time to the parse':>17}   {'to it, heap kept':>16}")
for name in commands:
    line = f"  {name:<15} {t[name]:8.2f} {c[name]:8.2f} {m[name] / 1024:8.1f}"
    if name in ("--symbols", "merge"):
        for floor_name in ("toml11 parse", "same, heap kept"):
            line += f"   wall {t[name] / t[floor_name]:4.2f} cpu {c[name] / c[floor_name]:4.2f}"
    if name == "merge":
        line += f"   peak {m[name] / m['--symbols']:5.3f}x the read run's"
    print(line)
if int(size) == 65536:
    counts = {}
    for name, command in commands.items():
        if name == "same, heap kept":
            continue  # run through env, a program of its own under valgrind; the settings only move time
        ran = subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={rss_file}.cg"] + command,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
        counts[name] = int(re.search(r"Collected : (\d+)", ran.stderr).group(1))
    print("  instructions (callgrind): " + ", ".join(
        f"{name} {n / 1e6:.0f} M" + (f" ({n / counts['toml11 parse']:.3f}x the parse)"
                                     if name in ("--symbols", "merge") else "")
        for name, n in counts.items()))
PY
    cmp -s "$symbols" "$work/before.toml" || echo "  the merge changed the symbols file"
done
