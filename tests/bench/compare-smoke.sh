#!/usr/bin/env bash
# Generates tiny corpora, checks their shape, and runs the comparison once:
# every output must be written and Sort Only's line counts must agree.
# Usage: compare-smoke.sh GEN-CORPUS COMPARE BRIMSEL-CLI
set -euo pipefail
gen=$1 compare=$2 brimsel=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$gen" --kind words --lines 3000 --seed 7 --out "$work/words.txt"
"$gen" --kind logs --lines 1000 --seed 7 --out "$work/logs.txt"

"$gen" --kind words --lines 3000 --seed 7 --out "$work/words-again.txt" >/dev/null
cmp -s "$work/words.txt" "$work/words-again.txt" || fail "the same seed gave another words corpus"
"$gen" --kind words --lines 3000 --seed 8 --out "$work/words-other.txt" >/dev/null
cmp -s "$work/words.txt" "$work/words-other.txt" && fail "another seed gave the same words corpus"
rm "$work/words-again.txt" "$work/words-other.txt"

"$gen" --kind logs --size 10K --out "$work/sized.txt" >/dev/null
size=$(stat -c %s "$work/sized.txt")
(( size >= 10240 && size < 10240 + 160 )) || fail "--size 10K wrote $size bytes"
rm "$work/sized.txt"

[[ $(wc -l < "$work/words.txt") -eq 3000 ]] || fail "words corpus has not 3000 lines"
[[ $(grep -c $'\r$' "$work/words.txt") -eq 3000 ]] || fail "words lines do not all end in CR LF"
grep -q $'\r' "$work/logs.txt" && fail "logs lines hold a CR"
LC_ALL=C awk 'length($0) + 1 < 60 || length($0) + 1 > 160 { bad++ } END { exit bad > 0 }' "$work/logs.txt" \
  || fail "a log line is outside 60 to 160 bytes"
grep -q -P '[\x80-\xff]' "$work/words.txt" || fail "no accented letters in the words corpus"

"$compare" --smoke --runs 1 --corpus-dir "$work" --brimsel "$brimsel" | tee "$work/table.txt" \
  || fail "compare reported a failure"
for op in dedupe sort count; do
  for corpus in words logs; do
    for program in brimsel peer; do
      [[ -s "$work/out/$program-$op-$corpus.txt" ]] || fail "no output $program-$op-$corpus.txt"
    done
  done
  grep -q "^| $op " "$work/table.txt" || fail "no row for $op"
done
[[ $(grep -c '^| sort .*| agree: ' "$work/table.txt") -eq 2 ]] || fail "sort line counts do not agree"

# A failing program must fail the comparison rather than show a time.
if "$compare" --smoke --runs 1 --ops sort --corpora logs --corpus-dir "$work" --brimsel /bin/false \
  > "$work/failed.txt" 2>/dev/null; then
  fail "compare succeeded although brimsel-cli failed"
fi
grep -q 'FAILED' "$work/failed.txt" || fail "the table does not show the failed run"
echo "smoke comparison passed"
