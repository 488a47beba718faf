#!/usr/bin/env bash
# man_test.sh SOURCE_DIR BUILD_DIR
# Every man page source has its generated page, and every page renders with
# groff's man macros without a single warning (-ww turns all of them on).
set -euo pipefail
source=$1 build=$2
status=0
count=0
for scd in "$source"/docs/man/*.scd; do
  page=$build/man/$(basename "$scd" .scd)
  count=$((count + 1))
  if [ ! -s "$page" ] || [ ! -s "$page.gz" ]; then
    echo "FAIL: $(basename "$scd") has no generated page $page(.gz)"
    status=1
    continue
  fi
  warnings=$(groff -man -ww -Tutf8 -z "$page" 2>&1) || { echo "FAIL: groff failed on $page"; status=1; }
  if [ -n "$warnings" ]; then
    echo "FAIL: $(basename "$page") renders with warnings:"
    echo "$warnings"
    status=1
  fi
  grep -q '^\.SH NAME' "$page" || { echo "FAIL: $(basename "$page") has no NAME section"; status=1; }
done
[ "$count" -gt 0 ] || { echo "FAIL: no man page sources in $source/docs/man"; exit 1; }
[ "$status" -eq 0 ] && echo "$count man pages render without warnings"
exit "$status"
