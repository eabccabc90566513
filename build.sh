#!/usr/bin/env bash
# Velmora's one entry point: ./build.sh {deps|build|run|test|asan|fuzz [SECONDS]|bench}
# Every subcommand installs what is missing and builds what it needs first.
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)

# The Debian packages the project needs, in one place.
PACKAGES=(
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
  libsdl2-dev libfreetype-dev libfontconfig1-dev fonts-ipafont-gothic
  libvorbis-dev libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  libpng-dev zlib1g-dev libcli11-dev libgtest-dev libgmock-dev libbenchmark-dev libpixman-1-dev
  xvfb xauth xdotool nlohmann-json3-dev espeak-ng python3-jsonschema
)

JOBS=$(nproc 2>/dev/null || echo 2)

log() { printf '==> %s\n' "$*" >&2; }

deps() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if ((${#missing[@]} == 0)); then
    return 0
  fi
  log "installing: ${missing[*]}"
  local sudo=()
  if [[ $(id -u) -ne 0 ]]; then sudo=(sudo); fi
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Configures PRESET when needed and builds it: everything, or only the
# targets named after it.
build_preset() {
  local preset=$1
  shift
  deps
  if [[ ! -f build/$preset/build.ninja ]]; then
    cmake --preset "$preset" >/dev/null
  fi
  if (($#)); then
    cmake --build --preset "$preset" -j "$JOBS" --target "$@"
  else
    cmake --build --preset "$preset" -j "$JOBS"
  fi
}

run_tests() {
  local preset=$1
  build_preset "$preset"
  ctest --preset "$preset" -j "$JOBS" --timeout 600
}

cmd_run() {
  # Only what playing needs: the program and the built demo (its tools and
  # assets); the tests and benchmarks wait for ./build.sh test.
  build_preset release velmora demo_game
  local velmora=$ROOT/build/release/velmora demo=$ROOT/build/release/demo
  # Saves go beside the build, not into the built game, which the tests read.
  if [[ -n ${DISPLAY:-} || -n ${WAYLAND_DISPLAY:-} ]]; then
    exec "$velmora" --save-dir "$ROOT/build/demo-saves" "$demo"
  fi
  # No display: play the demo's autoplay path headless and keep what a player
  # would have seen and heard.
  local out=$ROOT/build/run
  rm -rf "$out" && mkdir -p "$out/frames"
  log "no display: playing the demo headless (see $out)"
  "$velmora" --headless "$demo" --input "$ROOT/games/demo/autoplay.txt" --ticks 3000 \
    --save-dir "$out/saves" --dump-frames "$out/frames" --frame-every 40 --audio-out "$out/demo.wav" \
    --screenshot "$out/last.png"
  log "frames: $out/frames/  sound: $out/demo.wav  last frame: $out/last.png"
}

cmd_fuzz() {
  local seconds=${1:-60}
  build_preset fuzz
  local targets=(build/fuzz/fuzz/fuzz_*)
  if [[ ! -e ${targets[0]} ]]; then
    log "no fuzz targets"
    return 0
  fi
  mkdir -p build/fuzz/artifacts
  # System libraries keep some allocations for the life of the process.
  export LSAN_OPTIONS="suppressions=$ROOT/tests/lsan.supp:print_suppressions=0"
  for t in "${targets[@]}"; do
    local name
    name=$(basename "$t")
    name=${name#fuzz_}
    # Absolute: a target may change its working directory while it runs.
    local corpus=$ROOT/build/fuzz/corpus/$name
    mkdir -p "$corpus"
    for seeds in tests/fuzz/corpus/$name tests/fuzz/regressions/$name; do
      [[ -d $seeds ]] && cp -r "$seeds"/. "$corpus"/ 2>/dev/null || true
    done
    log "fuzzing $name for ${seconds}s"
    "$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$ROOT"/build/fuzz/artifacts/"$name"- -print_final_stats=0 \
      "$corpus" 2> build/fuzz/"$name".log || {
        tail -40 build/fuzz/"$name".log >&2
        log "fuzz target $name failed; the input is under build/fuzz/artifacts/ (keep it in tests/fuzz/regressions/$name/)"
        return 1
      }
    tail -1 build/fuzz/"$name".log >&2
  done
}

cmd_bench() {
  build_preset release
  for b in build/release/bench/bench_*; do
    [[ -x $b ]] || continue
    log "$(basename "$b")"
    "$b" "$@"
  done
}

case ${1:-} in
  deps) deps ;;
  build) build_preset "${2:-release}" ;;
  run) cmd_run ;;
  test) run_tests release ;;
  asan) run_tests asan ;;
  fuzz) shift; cmd_fuzz "${1:-60}" ;;
  bench) shift; cmd_bench "$@" ;;
  *)
    echo "usage: $0 {deps|build [PRESET]|run|test|asan|fuzz [SECONDS]|bench}" >&2
    exit 2
    ;;
esac
