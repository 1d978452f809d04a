#!/usr/bin/env bash
# Sets everything up on a fresh machine and starts the suite:
#   ./run.sh                 installs what is missing, builds, makes the demo
#                            suite under demo/ and starts the editor
#   ./run.sh rumbelo ARGS    the same set-up, then runs the transaction report
#                            on the demo suite with ARGS
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)

./scripts/install-deps.sh

BUILD_DIR=build
JOBS=$(nproc 2>/dev/null || echo 4)
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUITE_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS" >/dev/null

# The demo suite is made at the first run and kept from then on.
DEMO="$ROOT/demo"
if [ -x "$BUILD_DIR/make_demo_suite" ]; then
  ./scripts/make-demo.sh "$BUILD_DIR/make_demo_suite" "$DEMO"
fi
export VESPARIN="$DEMO/working"

if [ "${1:-}" = "rumbelo" ]; then
  shift
  if [ ! -x "$BUILD_DIR/rumbelo" ]; then
    echo "run.sh: the report program is not built yet; built so far:"
    find "$BUILD_DIR" -maxdepth 2 \( -name "*.a" -o -name lattiko -o -name rumbelo \) -type f | sort | sed "s|^|  |"
    exit 1
  fi
  cd "$VESPARIN"
  exec "$ROOT/$BUILD_DIR/rumbelo" "$@"
fi

if [ ! -x "$BUILD_DIR/lattiko" ]; then
  echo "run.sh: the editor is not built yet; built so far:"
  find "$BUILD_DIR" -maxdepth 2 \( -name "*.a" -o -name lattiko -o -name rumbelo \) -type f | sort | sed "s|^|  |"
  exit 0
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display is available (DISPLAY is not set), so the editor cannot open its windows."
  echo "        Run it from a desktop session, or under a virtual display: xvfb-run ./run.sh"
  exit 1
fi
cd "$VESPARIN"
exec "$ROOT/$BUILD_DIR/lattiko"
