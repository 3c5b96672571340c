#!/usr/bin/env bash
# Checks the formatting (clang-format, check only) and runs the static checks
# (clang-tidy, .clang-tidy at the top) over src/ and server/. Exits non-zero
# and prints every finding when there is one.
#
# Usage: bash scripts/lint.sh BUILD_DIR [JOBS]
#   BUILD_DIR  a configured and built tree (clang-tidy reads its
#              compile_commands.json and needs the generated moc files)
#   JOBS       parallel clang-tidy processes (default: nproc)
set -euo pipefail

usage() {
  echo "usage: bash scripts/lint.sh BUILD_DIR [JOBS]" >&2
  exit 2
}
[ $# -ge 1 ] && [ $# -le 2 ] || usage

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=$(cd "$1" 2>/dev/null && pwd) || { echo "lint: no build dir $1" >&2; exit 2; }
JOBS=${2:-$(nproc)}
[[ $JOBS =~ ^[1-9][0-9]*$ ]] || usage

if [ ! -f "$BUILD_DIR/compile_commands.json" ]; then
  echo "lint: $BUILD_DIR/compile_commands.json is missing; configure and build first" >&2
  exit 2
fi

tool() {
  local name
  for name in "$1" "$1-14"; do
    if command -v "$name" >/dev/null; then
      echo "$name"
      return
    fi
  done
  echo "lint: $1 is not installed (scripts/install-deps.sh installs it)" >&2
  exit 2
}
CLANG_FORMAT=$(tool clang-format)
CLANG_TIDY=$(tool clang-tidy)

cd "$ROOT"
mapfile -t sources < <(find src server -type f \( -name '*.cpp' -o -name '*.h' \) | LC_ALL=C sort)
mapfile -t units < <(printf '%s\n' "${sources[@]}" | grep '\.cpp$')

status=0

# Formatting: every finding is printed with its place.
echo "lint: clang-format over ${#sources[@]} files"
if ! "$CLANG_FORMAT" --dry-run -Werror "${sources[@]}"; then
  echo "lint: clang-format: files above are off-format (fix with clang-format -i FILE)" >&2
  status=1
fi

# Static checks, one process per translation unit. Findings in headers count
# only for the project's own headers, not Qt's nor the build's generated ones.
# Each unit's output is kept apart so that parallel runs do not mix.
echo "lint: clang-tidy over ${#units[@]} files with $JOBS jobs"
root_re=$(printf '%s' "$ROOT" | sed 's/[][\.*^$+?(){}|/]/\\&/g')
logs=$(mktemp -d /tmp/tovi-lint.XXXXXX)
trap 'rm -rf "$logs"' EXIT
export CLANG_TIDY BUILD_DIR logs
export HEADER_FILTER="^$root_re/(src|server)/"
run_one() {
  local out
  # The build's flags are g++'s: clang ignores warning options it does not know.
  # Template bodies are parsed only where instantiated: this skips most of the
  # library headers (a quarter of the time) and finds the same things.
  if ! out=$("$CLANG_TIDY" -p "$BUILD_DIR" --quiet --warnings-as-errors='*' \
      --header-filter="$HEADER_FILTER" --extra-arg=-Wno-unknown-warning-option \
      --extra-arg=-fdelayed-template-parsing "$1" 2>&1); then
    printf '%s\n' "$out" | grep -Ev '^[0-9]+ (warning|error)s? (and [0-9]+ (warning|error)s? )?generated\.$' \
      >"$logs/$(printf '%s' "$1" | tr / _).log"
    return 1
  fi
}
export -f run_one
if ! printf '%s\0' "${units[@]}" | xargs -0 -n 1 -P "$JOBS" bash -c 'run_one "$0"'; then
  cat "$logs"/*.log
  findings=$(cat "$logs"/*.log | grep -Ec ': (warning|error): ' | tr -d ' ' || true)
  unique=$(cat "$logs"/*.log | grep -E ': (warning|error): ' | sort -u | wc -l | tr -d ' ')
  echo "lint: clang-tidy: $unique findings ($findings with repeats from shared headers)" \
    "in $(ls "$logs" | wc -l | tr -d ' ') files" >&2
  status=1
fi

if [ $status -eq 0 ]; then
  echo "lint: clean"
fi
exit $status
