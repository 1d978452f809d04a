#!/usr/bin/env bash
# make-demo.sh MAKER DIR
# Makes the demo suite under DIR with the program MAKER (make_demo_suite),
# once.  A suite that is there holds the user's work (saved hierarchies,
# imports, the databases of an editor still running) and is never touched.
# A make that was interrupted leaves its mark (.making) behind; such a
# half-made suite was never used and is made anew.
set -euo pipefail
MAKER=$1
DIR=$2

if [ -e "$DIR/.making" ]; then
  rm -rf "$DIR"
fi
if [ -e "$DIR" ]; then
  exit 0
fi
mkdir -p "$DIR"
: > "$DIR/.making"
"$MAKER" "$DIR" >/dev/null
rm -f "$DIR/.making"
