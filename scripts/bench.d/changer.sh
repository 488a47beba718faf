# shellcheck shell=bash
# The changer's largest slot map read, next to its floor. Sourced by
# scripts/bench.
progress "changer: the largest slot map read, next to splitting its text and filling an index of its size, fastest of $rounds rounds"
changer_out=$out/changer_config.txt
if "$bin/bench_changer_config" "$rounds" >"$changer_out"; then
  parse_ms=$(awk -F '\t' '$1 == "parse" { print $2 }' "$changer_out")
  floor_ms=$(awk -F '\t' '$1 == "floor" { print $2 }' "$changer_out")
  row "changer" "slot map of 1,000,000 one-cell panels read" "$parse_ms" "ms" \
    "floor (its words split, 1,000,000 keys in a hash map) $floor_ms ms; ratio $(ratio "$parse_ms" "$floor_ms") x"
else
  echo "bench: the changer configuration run failed" >&2
fi
