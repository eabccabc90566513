#!/usr/bin/env bash
# How fast a headless run fast-forwards: velmora plays the built demo along
# its autoplay path for TICKS ticks (the input script ends early; the game
# then waits at the title or the last page, as an author's CI run does) and
# we print the ticks per second of wall time, best of RUNS runs. Saves go to
# a temporary --save-dir; the built demo is only read.
#
#   bench/demo_ticks.sh [BUILD_DIR] [TICKS] [RUNS]   (defaults: build/release, 100000, 3)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${1:-build/release}")
ticks=${2:-100000}
runs=${3:-3}
program=$build/velmora
demo=$build/demo
[[ -x $program ]] || { echo "no $program: build it first (./build.sh build)" >&2; exit 2; }
[[ -f $demo/scx.arc ]] || { echo "no demo in $demo: build it first (./build.sh build)" >&2; exit 2; }
saves=$(mktemp -d)
trap 'rm -rf "$saves"' EXIT

best=0
for ((i = 1; i <= runs; ++i)); do
  rm -rf "${saves:?}"/*
  start=$(date +%s.%N)
  "$program" --headless "$demo" --input games/demo/autoplay.txt --ticks "$ticks" --save-dir "$saves" \
    >/dev/null 2>&1
  end=$(date +%s.%N)
  rate=$(awk -v t="$ticks" -v a="$start" -v b="$end" 'BEGIN { printf "%d", t / (b - a) }')
  echo "run $i: $rate ticks/s"
  ((rate > best)) && best=$rate
done
echo "best: $best ticks/s (goal: 50000)"
((best >= 50000))
