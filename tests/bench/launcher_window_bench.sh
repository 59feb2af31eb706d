#!/usr/bin/env bash
# The launcher's window under Xvfb, with the repository's three games and their covers: start-up to the
# first presented frame (median of several runs), and the CPU the program uses while the library sits
# idle for 10 s, while the backdrop cross-fades and while a toast fades out (percent of one core).
# Usage: tests/bench/launcher_window_bench.sh [launcher] [runs]
#   without a launcher, a release build is made in build-bench-w.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
if [ -z "${LAUNCHER_BENCH_XVFB:-}" ]; then
    LAUNCHER_BENCH_XVFB=1 exec xvfb-run -a -s "-screen 0 1400x900x24" bash "$0" "$@"
fi
launcher=${1:-}
runs=${2:-9}
if [ -z "$launcher" ]; then
    cmake -S "$root" -B "$root/build-bench-w" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLFER_TESTS=OFF >/dev/null
    cmake --build "$root/build-bench-w" --target launcher >/dev/null
    launcher=$root/build-bench-w/launcher/launcher
fi
launcher=$(realpath "$launcher")
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT
export ASAN_OPTIONS=detect_leaks=0

# a copy of the repository's collection with covers, without VERSION (no release check goes out), and a
# chooser that picks the disc fixtures (for the toast)
mkdir -p "$work/repo/bin" "$work/repo/launcher" "$work/fakebin"
cp "$root/collection.toml" "$work/repo/"
cp -r "$root/launcher/art" "$work/repo/launcher/"
cp "$launcher" "$work/repo/bin/"
cp -r "$(dirname "$launcher")/fonts" "$(dirname "$launcher")/res" "$work/repo/bin/"
printf '#!/bin/sh\nprintf "%%s\\n" "%s"\n' "$root/tests/fixtures/disc" >"$work/fakebin/zenity"
chmod +x "$work/fakebin/zenity"
export PATH="$work/fakebin:$PATH"
cc -shared -fPIC -O2 -o "$work/shim.so" "$root/tests/bench/launcher_first_frame_shim.c" -ldl

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
cpu_percent() {  # <seconds>: CPU of the launcher over that time, percent of one core
    local before after
    before=$(ticks)
    sleep "$1"
    after=$(ticks)
    awk -v d=$((after - before)) -v hz="$hz" -v s="$1" 'BEGIN { printf "%.1f\n", 100 * d / hz / s }'
}
start() {
    env LD_PRELOAD="$work/shim.so" FIRST_FRAME_FILE="$work/first" "$work/repo/bin/launcher" 2>/dev/null &
    pid=$!
}
wait_first_frame() {
    for _ in $(seq 1 300); do
        [ -s "$work/first" ] && return 0
        sleep 0.02
    done
    echo "no frame" >&2
    exit 1
}
stop() {
    kill -TERM "$pid"
    wait "$pid" || true
    pid=
}

# 1. start-up to the first presented frame
for _ in $(seq 1 "$runs"); do
    rm -f "$work/first"
    t0=$(date +%s%N)
    start
    wait_first_frame
    echo $((($(cat "$work/first") - t0) / 1000000))
    stop
done >"$work/startup"
echo "start-up to first frame: median $(median <"$work/startup") ms of $runs runs (min $(sort -n "$work/startup" | sed -n 1p), max $(sort -n "$work/startup" | tail -1))"

# 2. idle, cross-fade, toast
start
wait_first_frame
wid=$(xdotool search --sync --pid "$pid" --name Vexmoor)
wid=${wid%%$'\n'*}
sleep 3  # the first selection's fade-in ends
idle=$(cpu_percent 10)
echo "idle library, 10 s: ${idle} % of one core"
xdotool key --window "$wid" Right
fade=$(cpu_percent 1)
echo "cross-fade (1 s after a selection change): ${fade} % of one core"
sleep 2
xdotool mousemove --window "$wid" 90 625
xdotool mousemove_relative 1 1
sleep 0.5
xdotool click 1
sleep 0.5
toast=$(cpu_percent 1.5)
echo "toast fading (1.5 s): ${toast} % of one core"
stop
