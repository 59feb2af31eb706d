#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number of seconds (default 60).
# A crash, a leak or a hang fails the run; the input that caused it is left in build-fuzz/crashes/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-60}

build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLFER_FUZZ=ON >/dev/null
cmake --build "$build" -j "$(nproc)"

mkdir -p "$build/crashes"
shopt -s nullglob
targets=("$build"/tests/fuzz/*_fuzz)
if [ ${#targets[@]} -eq 0 ]; then
    echo "fuzz: no targets"
    exit 0
fi
# one target per core at a time, so each still gets a core for its whole budget
fuzz_one() {  # <target>
    local name corpus seeds=()
    name=$(basename "$1")
    corpus="$build/corpus/$name"
    mkdir -p "$corpus"
    [ -d "tests/fuzz/corpus/$name" ] && seeds=("tests/fuzz/corpus/$name")
    "$1" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
        -artifact_prefix="$build/crashes/$name-" "$corpus" "${seeds[@]}" >"$build/$name.log" 2>&1
}
declare -A running=()  # pid -> target name
failed=()
reap() {  # waits for one target to end and records it
    local pid code=0
    wait -n -p pid "${!running[@]}" || code=$?
    [ "$code" = 0 ] || failed+=("${running[$pid]}")
    unset "running[$pid]"
}
for target in "${targets[@]}"; do
    [ ${#running[@]} -ge "$(nproc)" ] && reap
    echo "fuzz: $(basename "$target") for ${seconds}s"
    fuzz_one "$target" &
    running[$!]=$(basename "$target")
done
while [ ${#running[@]} -gt 0 ]; do reap; done
for name in "${failed[@]}"; do
    tail -n 60 "$build/$name.log"
    echo "fuzz: $name FAILED"
done
echo "fuzz: $((${#targets[@]} - ${#failed[@]})) passed, ${#failed[@]} failed"
[ ${#failed[@]} -eq 0 ]
