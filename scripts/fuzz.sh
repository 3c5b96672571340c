#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/, libFuzzer with clang, AddressSanitizer and
# UBSan) in their own tree and runs each one for a fixed time, starting from
# its seeds in fuzz/corpus/<target>/. New inputs go to the build tree, never
# into the repository; a crash stops with the input that caused it.
#
# Usage: bash scripts/fuzz.sh [SECONDS]     (default 20 per target)
#   TOVI_FUZZ_BUILD_DIR  the tree (default build-fuzz)
#   TOVI_FUZZ_JOBS       parallel compile jobs (default: nproc)
#   TOVI_FUZZ_PARALLEL   targets run at the same time (default 2, at most nproc);
#                        each target is one process on one core
#   TOVI_FUZZ_TARGETS    only these targets, e.g. "ws_event link_text"
#
# A crash found becomes a file in fuzz/corpus/<target>/, a test in the normal
# suite, and the fix.
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_EACH=${1:-20}
[[ $SECONDS_EACH =~ ^[1-9][0-9]*$ ]] || { echo "usage: bash scripts/fuzz.sh [SECONDS]" >&2; exit 2; }
BUILD_DIR=${TOVI_FUZZ_BUILD_DIR:-build-fuzz}
JOBS=${TOVI_FUZZ_JOBS:-$(nproc)}

for tool in clang clang++; do
  command -v "$tool" >/dev/null || { echo "fuzz: $tool is missing (scripts/install-deps.sh)" >&2; exit 2; }
done

CC=clang CXX=clang++ cmake -S fuzz -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS"

if [ -n "${TOVI_FUZZ_TARGETS:-}" ]; then
  read -r -a targets <<<"$TOVI_FUZZ_TARGETS"
else
  mapfile -t targets < <(find fuzz -maxdepth 1 -name 'fuzz_*.cpp' -printf '%f\n' |
    sed -e 's/^fuzz_//' -e 's/\.cpp$//' | LC_ALL=C sort)
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# One target for its time; its verdict goes to logs/<target>.result.
run_one() {
  local t=$1
  local bin="$BUILD_DIR/fuzz_$t" seeds="fuzz/corpus/$t" work="$BUILD_DIR/corpus/$t"
  local crashes="$BUILD_DIR/crashes/$t" log="$BUILD_DIR/logs/$t.log"
  local result="$BUILD_DIR/logs/$t.result"
  if [ ! -x "$bin" ]; then
    echo "fuzz: no target $t" >"$result"
    return
  fi
  if [ ! -d "$seeds" ]; then
    echo "fuzz: no seeds in $seeds" >"$result"
    return
  fi
  mkdir -p "$work" "$crashes"
  if "$bin" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
      -print_final_stats=1 -artifact_prefix="$crashes/" "$work" "$seeds" >"$log" 2>&1; then
    local runs cov
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
    cov=$(grep -Eo 'cov: [0-9]+' "$log" | tail -n 1 | grep -o '[0-9]*' || echo '?')
    echo "ok fuzz: $t: ${SECONDS_EACH} s, $runs inputs, coverage $cov: ok" >"$result"
  else
    {
      echo "fuzz: $t: FAILED (log $log)"
      grep -E 'ERROR|runtime error|broken promise|SUMMARY|Test unit written' "$log" | head -n 20 || true
    } >"$result"
  fi
}

PARALLEL=${TOVI_FUZZ_PARALLEL:-2}
[[ $PARALLEL =~ ^[1-9][0-9]*$ ]] || { echo "fuzz: TOVI_FUZZ_PARALLEL must be a positive number" >&2; exit 2; }
[ "$PARALLEL" -le "$(nproc)" ] || PARALLEL=$(nproc)

mkdir -p "$BUILD_DIR/logs"
for t in "${targets[@]}"; do
  rm -f "$BUILD_DIR/logs/$t.result"
done
# Each target alone on a core: at most PARALLEL of them at a time.
running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge "$PARALLEL" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_one "$t" &
  running=$((running + 1))
done
wait

failed=()
for t in "${targets[@]}"; do
  result="$BUILD_DIR/logs/$t.result"
  if [ -f "$result" ] && head -n 1 "$result" | grep -q '^ok '; then
    sed -e '1s/^ok //' "$result"
  else
    if [ -f "$result" ]; then
      cat "$result" >&2
    else
      echo "fuzz: $t: no result" >&2
    fi
    failed+=("$t")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failed: ${failed[*]}; the inputs are in $BUILD_DIR/crashes/" >&2
  exit 1
fi
echo "fuzz: ${#targets[@]} targets clean"
