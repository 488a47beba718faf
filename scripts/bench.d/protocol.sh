# shellcheck shell=bash
# Protocol layer: request builds, conversions and response intake (ns/op).
# Sourced by scripts/bench.
progress "protocol layer: request builds, conversions and response intake (Google Benchmark)"
"$bin/bench_protocol" --seed="$out/seed4.txt" --seed="$out/seed3.txt" --seed="$out/seed2.txt" \
  --benchmark_min_time=0.03 --benchmark_repetitions=3 --benchmark_color=false --detail="$out/protocol.csv" \
  >"$out/protocol.txt" 2>&1
grep '^ROW' "$out/protocol.txt" >>"$rows"
