#!/usr/bin/env bash
# The demo suite is made once and then kept: a second run touches nothing of
# it, and a suite whose making was interrupted is made anew.
#   make_demo_once_test.sh MAKE_DEMO_SCRIPT MAKER
set -euo pipefail
SCRIPT=$1
MAKER=$2
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
DEMO="$WORK/demo"
fail() { echo "FAIL: $*"; exit 1; }

"$SCRIPT" "$MAKER" "$DEMO"
[ -f "$DEMO/working/vesparin.cfg" ] || fail "no suite made"
[ ! -e "$DEMO/.making" ] || fail "the making mark stays behind"

# The user's work: a changed database file and a file of their own.
db=$(find "$DEMO" -type f -newer "$DEMO/working/vesparin.cfg" | head -n 1)
[ -n "$db" ] || db="$DEMO/working/vesparin.cfg"
echo "user work" >> "$db"
echo "mine" > "$DEMO/working/mine.txt"
before=$(cd "$DEMO" && find . -type f -exec md5sum {} + | sort)
"$SCRIPT" "$MAKER" "$DEMO"
after=$(cd "$DEMO" && find . -type f -exec md5sum {} + | sort)
[ "$before" = "$after" ] || fail "a second run changed the suite"

# An interrupted making is started again from nothing.
: > "$DEMO/.making"
"$SCRIPT" "$MAKER" "$DEMO"
[ ! -e "$DEMO/working/mine.txt" ] || fail "a half-made suite was kept"
[ -f "$DEMO/working/vesparin.cfg" ] || fail "the half-made suite was not made anew"
echo "ok"
