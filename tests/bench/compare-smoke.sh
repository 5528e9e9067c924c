#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Generates tiny corpora, checks their shape, and runs the comparison once:
# every output must be written and Sort Only's line counts must agree.
# Usage: compare-smoke.sh GEN-CORPUS COMPARE BRIMSEL-CLI
set -euo pipefail
gen=$1 compare=$2 brimsel=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# kind, line break, shortest and longest line with its break (0: any)
corpora=(
  "words crlf 0  0"
  "logs  lf   60 160"
  "urls  lf   30 150"
)
for row in "${corpora[@]}"; do
  read -r kind ending shortest longest <<< "$row"
  "$gen" --kind "$kind" --lines 3000 --seed 7 --out "$work/$kind.txt" > "$work/$kind-stats.txt"
  "$gen" --kind "$kind" --lines 3000 --seed 7 --out "$work/again.txt" >/dev/null
  cmp -s "$work/$kind.txt" "$work/again.txt" || fail "the same seed gave another $kind corpus"
  "$gen" --kind "$kind" --lines 3000 --seed 8 --out "$work/other.txt" >/dev/null
  cmp -s "$work/$kind.txt" "$work/other.txt" && fail "another seed gave the same $kind corpus"
  rm "$work/again.txt" "$work/other.txt"

  [[ $(wc -l < "$work/$kind.txt") -eq 3000 ]] || fail "$kind corpus has not 3000 lines"
  if [[ $ending == crlf ]]; then
    [[ $(grep -c $'\r$' "$work/$kind.txt") -eq 3000 ]] || fail "$kind lines do not all end in CR LF"
  else
    grep -q $'\r' "$work/$kind.txt" && fail "$kind lines hold a CR"
  fi
  if (( longest > 0 )); then
    LC_ALL=C awk -v low="$shortest" -v high="$longest" \
      'length($0) + 1 < low || length($0) + 1 > high { bad++ } END { exit bad > 0 }' "$work/$kind.txt" \
      || fail "a $kind line is outside $shortest to $longest bytes"
  fi
done

"$gen" --kind logs --size 10K --out "$work/sized.txt" >/dev/null
size=$(stat -c %s "$work/sized.txt")
(( size >= 10240 && size < 10240 + 160 )) || fail "--size 10K wrote $size bytes"
rm "$work/sized.txt"

grep -q -P '[\x80-\xff]' "$work/words.txt" || fail "no accented letters in the words corpus"

# URLs are ASCII, so tr folds them as the generator's counter does: its count
# must be what sort -u finds, about half of the lines, and fewer than the
# lines that differ only in case (the same host comes in several casings).
urls=$work/urls.txt
grep -q -v -E '^(https?://|/)' "$urls" && fail "a urls line is neither a web address nor a Linux path"
folded=$(tr 'A-Z' 'a-z' < "$urls" | LC_ALL=C sort -u | wc -l)
grep -q "distinct (case-folded): $folded " "$work/urls-stats.txt" \
  || fail "gen-corpus counted other distinct urls than sort -u ($folded)"
(( folded >= 1200 && folded <= 1800 )) || fail "$folded of 3000 urls distinct, not about half"
(( $(LC_ALL=C sort -u "$urls" | wc -l) > folded )) || fail "no url host differs only in case"
# Long common starts: most distinct lines share 32 bytes with a sorted neighbour.
shared=$(tr 'A-Z' 'a-z' < "$urls" | LC_ALL=C sort -u | LC_ALL=C awk '
  NR > 1 && substr($0, 1, 32) == substr(previous, 1, 32) { shared++ }
  { previous = $0 } END { print shared + 0 }')
(( shared * 5 >= folded * 2 )) || fail "only $shared of $folded distinct urls share a 32-byte start"
rm "$work/"*-stats.txt

# compare writes its own urls.txt when it is missing.
rm "$urls"
"$compare" --smoke --runs 1 --corpus-dir "$work" --corpora words,logs,urls --brimsel "$brimsel" \
  | tee "$work/table.txt" || fail "compare reported a failure"
[[ -s "$urls" ]] || fail "compare did not generate urls.txt"
for op in dedupe sort count; do
  for corpus in words logs urls; do
    for program in brimsel peer; do
      [[ -s "$work/out/$program-$op-$corpus.txt" ]] || fail "no output $program-$op-$corpus.txt"
    done
  done
  grep -q "^| $op " "$work/table.txt" || fail "no row for $op"
done
[[ $(grep -c '^| sort .*| agree: ' "$work/table.txt") -eq 3 ]] || fail "sort line counts do not agree"

# The old list that dedupe-subtract leaves out is generated too, and both
# sides keep as many lines.
"$compare" --smoke --runs 1 --ops dedupe-subtract --corpora words --corpus-dir "$work" --brimsel "$brimsel" \
  > "$work/subtract.txt" || fail "compare reported a failure for dedupe-subtract"
[[ -s "$work/words.old.txt" ]] || fail "compare did not generate words.old.txt"
grep -q '^| dedupe-subtract .*| agree: ' "$work/subtract.txt" || fail "dedupe-subtract line counts do not agree"

# A failing program must fail the comparison rather than show a time.
if "$compare" --smoke --runs 1 --ops sort --corpora logs --corpus-dir "$work" --brimsel /bin/false \
  > "$work/failed.txt" 2>/dev/null; then
  fail "compare succeeded although brimsel-cli failed"
fi
grep -q 'FAILED' "$work/failed.txt" || fail "the table does not show the failed run"
echo "smoke comparison passed"
