#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs bench/floor once on a tiny corpus, on cores this process may use:
# it must work end to end and print every step; nothing is timed.
# Usage: floor-smoke.sh FLOOR BRIMSEL-CLI
set -euo pipefail
floor=$1 brimsel=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

for i in $(seq 1 2000); do echo "line $((i % 700))"; done > "$work/words.txt"
cores=$(python3 -c 'import os; c = sorted(os.sched_getaffinity(0)); print(f"{c[0]}/{c[0]},{c[-1]}")')
"$floor" --corpora words --runs 1 --cores "$cores" --brimsel "$brimsel" --corpus-dir "$work" > "$work/out.md" ||
  fail "bench/floor failed"
for step in "starting" "reading, reused buffer" "reading, fresh memory" "writing" "floor on two cores"; do
  grep -q "| words | $step" "$work/out.md" || fail "no row for $step: $(cat "$work/out.md")"
done
[[ $(find "$work" -mindepth 1 | wc -l) -eq 2 ]] || fail "bench/floor left files behind: $(ls "$work")"
