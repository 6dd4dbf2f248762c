#!/usr/bin/env bash
# fault-matrix.sh [build-dir]: runs the fault matrix (the tests labelled fault_matrix, in a
# built tree; default build) and writes its table into README.md, between the lines
# "<!-- fault-matrix begin -->" and "<!-- fault-matrix end -->": operation and ECU by
# fault, each cell with what the run came to, the time it took and its bound. Fails when
# a cell failed (the table shows what every cell came to all the same).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
cd "$root"
report=$(mktemp)
table=$(mktemp)
trap 'rm -f "$report" "$table"' EXIT

status=0
KVTLL_FAULT_MATRIX_REPORT="$report" ctest --test-dir "$build" -L fault_matrix -j 2 --output-on-failure >&2 || status=$?

# Report lines: operation, protocol and fault (their order), their names, the cell's text
# and its footnote.
sort -t $'\t' -k1,1n -k2,2n -k3,3n "$report" | awk -F '\t' '
  function note(text) {
    if (text == "") return ""
    if (!(text in number)) { number[text] = ++notes; noteText[notes] = text }
    return " [" number[text] "]"
  }
  $7 == "not served" {
    if (!($8 in servedBy)) { reasons[++nReasons] = $8; servedBy[$8] = $4 " on " $5 }
    else servedBy[$8] = servedBy[$8] ", " $4 " on " $5
    next
  }
  {
    row = $1 SUBSEP $2
    if (!(row in rowName)) { rows[++nRows] = row; rowName[row] = "| " $4 " | " $5 " |" }
    if (!($3 in faultName)) { faultName[$3] = $6; if ($3 + 0 > lastFault) lastFault = $3 + 0 }
    cell[row, $3] = $7 note($8)
  }
  END {
    header = "| operation | ECU |"; rule = "|---|---|"
    for (f = 0; f <= lastFault; f++) { header = header " " faultName[f] " |"; rule = rule "---|" }
    print header; print rule
    for (r = 1; r <= nRows; r++) {
      line = rowName[rows[r]]
      for (f = 0; f <= lastFault; f++) line = line " " cell[rows[r], f] " |"
      print line
    }
    print ""
    for (n = 1; n <= notes; n++) print "[" n "] " noteText[n] (n < notes ? "  " : "")
    if (nReasons) {
      print ""
      print "Not in the table:"
      for (n = 1; n <= nReasons; n++) print "- " servedBy[reasons[n]] ": " reasons[n]
    }
  }' >"$table"

awk -v table="$table" '
  /^<!-- fault-matrix begin -->$/ { print; while ((getline line < table) > 0) print line; skip = 1; next }
  /^<!-- fault-matrix end -->$/ { skip = 0 }
  !skip' README.md >README.md.new
mv README.md.new README.md
echo "README.md: fault matrix table written ($(grep -c . "$report") cells)" >&2
exit "$status"
