#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UBSan (warnings as
# errors), runs the lint (formatting and static checks), the fuzz targets and
# every test. This is the command CI runs.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

BUILD_DIR=${TOVI_TEST_BUILD_DIR:-build-test}
# The build tree takes about 2 GB, the compiler cache and the fuzz tree about
# as much again: say so at once when the disk is short, rather than fail at a
# late link with "No space left on device".
free_mb=$(df -Pm . | awk 'NR == 2 {print $4}')
if [ "${free_mb:-0}" -lt 5000 ]; then
  echo "test: only ${free_mb} MB free on $(df -P . | awk 'NR == 2 {print $6}'); the build needs about 5000 MB" >&2
fi
cmake -S . -B "$BUILD_DIR" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTOVI_SANITIZE=ON -DTOVI_WERROR=ON
cmake --build "$BUILD_DIR"

# Any formatting or static-check finding fails the run before the tests.
bash scripts/lint.sh "$BUILD_DIR"

# Every parser of outside bytes under libFuzzer for a short fixed time each
# (10 s for each of the 13 targets, two at a time: about 70 s in all, so that CI on two
# cores stays well inside its limit); scripts/fuzz.sh SECONDS runs them longer.
bash scripts/fuzz.sh "${TOVI_FUZZ_SECONDS:-10}"

# The Debian package of this build: control fields, contents, desktop files.
bash scripts/check-package.sh "$BUILD_DIR"

# The tests run inside a private session bus with an unlocked Secret Service,
# so that the keychain path is exercised for real and nothing touches the
# user's own session.
exec dbus-run-session -- bash scripts/test-session.sh "$BUILD_DIR" "$@"
