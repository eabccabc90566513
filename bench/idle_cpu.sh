#!/usr/bin/env bash
# CPU use of a window that waits: velmora plays the built demo on a virtual X
# server with the 40 ms tick running, and we read its CPU time from /proc
# over three stretches a player spends most time in:
#   title    the title screen, nothing moving
#   typing   a long message being typed (one character a tick)
#   waiting  that message finished, the wait icon blinking
# Sound is off (--mute): the game runs as with a sound card, so a machine
# without one measures the game, not a sound device that blocks. Saves go to
# a temporary --save-dir; the built demo is only read. The game plays a copy
# of the demo whose story opens with the long message.
#
#   bench/idle_cpu.sh [BUILD_DIR] [SECONDS]     (defaults: build/release, 10)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${1:-build/release}")
seconds=${2:-10}
program=$build/velmora
arc=$build/velmora-arc
demo=$build/demo
# Percent of one core each stretch may cost.
declare -A limit=([title]=0.5 [typing]=5 [waiting]=2)

for f in "$program" "$arc"; do
  [[ -x $f ]] || { echo "no $f: build it first (./build.sh build)" >&2; exit 2; }
done
[[ -f $demo/scx.arc ]] || { echo "no demo in $demo: build it first (./build.sh build)" >&2; exit 2; }
for p in Xvfb xdotool iconv; do
  command -v "$p" >/dev/null || { echo "$p is not installed (./build.sh deps)" >&2; exit 2; }
done

pids=()
work=$(mktemp -d)
cleanup() {
  # velmora first, then the X server it draws on: a display that goes away
  # under a running client ends it through Xlib's error handler instead.
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# The copy: the demo's story with a long message first, typed at the
# slowest speed so that typing lasts longer than the stretch measured.
game=$work/game
cp -r "$demo" "$game"
"$arc" extract -C "$work/scx" "$demo/scx.arc" >/dev/null
story=$work/scx/scx/story.scx
[[ -f $story ]] || { echo "the demo's scx.arc has no scx\\story.scx" >&2; exit 1; }
# Pages of two 29-character lines, each typed in 58 ticks (2.3 s) and left
# 2.5 s after it began, for longer than the stretch and the title's fade
# out; then one more that waits.
pages=$(( (seconds * 10 + 30) / 25 + 2 ))
line="放課後の教室、窓の外では夕方の風が校庭の木を揺らしている。"
{
  printf '/SYSSET '\''speed'\'' [0]\r\n'
  for ((i = 0; i <= pages; ++i)); do
    printf '/MES [1]\r\n'
    printf '%s\r\n%s\r\n' "$line" "$line" | iconv -f UTF-8 -t SHIFT_JIS
    ((i < pages)) && printf '/MESWAIT [%d]\r\n' 2500 || printf '/MESWAIT\r\n'
  done
} > "$work/long.scx"
# Right after the set-up call, before the opening movie.
awk -v insert="$work/long.scx" '
  { print }
  /^\/CALL "scx\\setup\.scx"/ && !done { while ((getline line < insert) > 0) print line; done = 1 }
' "$story" > "$story.new"
mv "$story.new" "$story"
(cd "$work/scx" && "$arc" pack scx -o "$game/scx.arc" >/dev/null)

# Xvfb picks a free display and tells us its number.
fifo=$work/displayfd
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" 2>/dev/null &
pids+=($!)
read -r display < "$fifo"
export DISPLAY=:$display
unset WAYLAND_DISPLAY SDL_VIDEODRIVER

"$program" --window --mute --save-dir "$work/saves" "$game" >"$work/velmora.log" 2>&1 &
pid=$!
pids+=("$pid")

ticks_per_second=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
alive() { kill -0 "$pid" 2>/dev/null || { echo "velmora ended early:" >&2; cat "$work/velmora.log" >&2; exit 1; }; }

window=""
for ((i = 0; i < 100; ++i)); do
  [[ -z $window ]] || break
  window=$(xdotool search --onlyvisible --name '^Velmora$' 2>/dev/null | head -1 || true)
  [[ -n $window ]] || sleep 0.1
done
[[ -n $window ]] || { echo "no velmora window appeared" >&2; exit 1; }
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }

failed=0
# Measures the stretch now starting, for $1 seconds, under the name $2.
measure() {
  local start start_ns end end_ns
  alive
  start=$(cpu_ticks)
  start_ns=$(date +%s%N)
  sleep "$1"
  end=$(cpu_ticks)
  end_ns=$(date +%s%N)
  alive
  awk -v c=$((end - start)) -v hz="$ticks_per_second" -v ns=$((end_ns - start_ns)) -v what="$2" \
      -v limit="${limit[$2]}" '
    BEGIN {
      wall = ns / 1e9; cpu = c / hz; pct = 100 * cpu / wall;
      printf "%-8s %.3f s CPU in %.1f s = %5.2f%% of one core (limit %s%%)\n", what, cpu, wall, pct, limit;
      exit (pct <= limit) ? 0 : 1
    }' || failed=1
}

sleep 2  # start-up is not idle time
measure "$seconds" title
click 400 380  # New Game
sleep 3        # the title fades out, the first page begins
measure "$seconds" typing
sleep $(( (pages * 25 + 23 + 20) / 10 - seconds ))  # the pages left, the last typed
measure "$seconds" waiting
exit $failed
