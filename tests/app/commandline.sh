#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The window's command line without a display: --help and --version print and
# succeed, wrong usage gives status 2, and a missing or unreachable display a
# message and status 1, never an abort.
set -u
brimsel=$1
# The project's version, with its full stops as the pattern takes them.
version=$(printf '%s' "$2" | sed 's/\./\\./g')
BRIMSEL_DISPLAY=
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# expect STATUS PATTERN-IN-STDOUT PATTERN-IN-STDERR -- ARGUMENT...
# An empty pattern asks for nothing.
finds() { [ -z "$1" ] || grep -q -e "$1" "$2"; }
expect() {
  status=$1 out=$2 err=$3
  shift 4
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ${BRIMSEL_DISPLAY:+DISPLAY=$BRIMSEL_DISPLAY} \
    ${BRIMSEL_LANG:+LANG=$BRIMSEL_LANG LC_ALL=$BRIMSEL_LANG LANGUAGE=} \
    "$brimsel" "$@" >"$scratch/out" 2>"$scratch/err"
  got=$?
  if [ "$got" != "$status" ] || ! finds "$out" "$scratch/out" || ! finds "$err" "$scratch/err"; then
    echo "FAIL: brimsel $* (display ${BRIMSEL_DISPLAY:-none}): status $got, wanted $status"
    echo "--- standard output:"; cat "$scratch/out"
    echo "--- standard error:"; cat "$scratch/err"
    failures=$((failures + 1))
  fi
}

expect 0 '^Usage: brimsel \[OPTION\]\.\.\. \[SOURCE \[OUTPUT\]\]$' '' -- --help
expect 0 '^Usage: brimsel' '' -- -h some.txt
expect 0 "^brimsel $version\$" '' -- --version
expect 0 '^There is NO WARRANTY, to the extent permitted by law\.$' '' -- --version
expect 2 '' "^brimsel: Unknown option 'sort'\.$" -- --sort a.txt
expect 2 '' "^Try 'brimsel --help' for more information\.$" -- -x
expect 2 '' "^brimsel: too many names: only SOURCE and OUTPUT are taken, not 'c'$" -- a b c
expect 2 '' "^brimsel: 'file://otherhost/x.txt' is a file of another machine$" -- file://otherhost/x.txt
# In the user's language.
BRIMSEL_LANG=de_DE.UTF-8
expect 0 '^Aufruf: brimsel \[OPTION\]\.\.\. \[QUELLE \[AUSGABE\]\]$' '' -- --help
expect 2 '' "^brimsel: zu viele Namen" -- a b c
BRIMSEL_LANG=
expect 1 '' '^brimsel: there is no display to open the window on' -- a.txt
# A display that is named but not there: a display number no server uses.
BRIMSEL_DISPLAY=:9731
expect 1 '' '^brimsel: the window cannot open: no display could be reached' -- a.txt
[ ! -s "$scratch/out" ] || { echo "FAIL: output on standard output without a display"; failures=$((failures + 1)); }
exit "$failures"
