#!/usr/bin/env bash
# The release check that CI runs after ./test.sh: builds everything (programs,
# tests, benchmarks) in Release with warnings treated as errors, then runs
# each benchmark once on a small size, so that a benchmark that no longer
# builds or runs is seen at once.  Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

BUILD_DIR=build-release
JOBS=$(nproc 2>/dev/null || echo 4)
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DSUITE_WERROR=ON -DSUITE_BENCH=ON -DSUITE_TESTS=ON >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS"

B="$BUILD_DIR"
run() {
  echo "== $*"
  "$@"
}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
BENCH_KEYS=20000 run "$OLDPWD/$B/engine_bench" --benchmark_min_time=0
BENCH_RECORDS=2000 run "$OLDPWD/$B/isam_bench" --benchmark_min_time=0
run "$OLDPWD/$B/peers_bench" 20000 8
run "$OLDPWD/$B/report_bench" 5000
run "$OLDPWD/$B/rebuild_bench" all 5000
# The save benchmark makes its hierarchy from the X12 fixtures beside the
# checkout; without them there is nothing to save.
if "$OLDPWD/$B/save_bench" 837.4010.X098.A1.xml 1 2>"$WORK/save.err"; then
  :
elif grep -q "is not beside the checkout" "$WORK/save.err"; then
  echo "save_bench: skipped, the X12 fixtures are not beside the checkout"
else
  cat "$WORK/save.err"
  exit 1
fi
echo "release build and benchmarks: ok"
