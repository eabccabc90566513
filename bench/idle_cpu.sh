#!/usr/bin/env bash
# CPU use of an idle window: velmora shows its picture on a virtual X server
# with the 40 ms tick running and nothing changing, and we read its CPU time
# from /proc. An idle game should cost almost nothing.
#
#   bench/idle_cpu.sh [BUILD_DIR] [SECONDS]     (defaults: build/release, 10)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
seconds=${2:-10}
program=$build/velmora
limit_percent=2

[[ -x $program ]] || { echo "no $program: build it first (./build.sh build)" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "Xvfb is not installed (./build.sh deps)" >&2; exit 2; }

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

# Xvfb picks a free display and tells us its number.
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" 2>/dev/null &
pids+=($!)
read -r display < "$fifo"
rm -f "$fifo"
export DISPLAY=:$display
unset WAYLAND_DISPLAY SDL_VIDEODRIVER

"$program" --window >/dev/null 2>&1 &
pid=$!
pids+=("$pid")

ticks_per_second=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }

sleep 2  # start-up is not idle time
start=$(cpu_ticks)
start_ns=$(date +%s%N)
sleep "$seconds"
end=$(cpu_ticks)
end_ns=$(date +%s%N)
kill -0 "$pid" 2>/dev/null || { echo "velmora ended early" >&2; exit 1; }

awk -v c=$((end - start)) -v hz="$ticks_per_second" -v ns=$((end_ns - start_ns)) -v limit=$limit_percent '
  BEGIN {
    wall = ns / 1e9; cpu = c / hz; pct = 100 * cpu / wall;
    printf "idle window: %.3f s CPU in %.1f s = %.2f%% of one core (limit %d%%)\n", cpu, wall, pct, limit;
    exit (pct < limit) ? 0 : 1
  }'
