# shellcheck shell=bash
# tlx: every volume at 100,000 volumes (text and JSON) next to the same
# query with nothing decoded or printed (bench_volume_query, the floor),
# and one drive query next to optlx di's. Sourced by scripts/bench.
progress "tlx: tlx volumes at 100,000 volumes (text, JSON, the query's floor) and tlx drives next to optlx di, $rounds rounds"
tlx_bin=$build/tlx/tlx
optlx_bin=$build/optlx/optlx
inventory_of 100000 >/dev/null
start_ssisim --inventory "$out/inventory_100000.txt"
printf 'type: tlx\nenv: TOLMA_SSI_SOCKET=%s\npool: 0\ndrive-id: 1: 0,0,90,0\n' "$ssisim_port" >"$out/optlx.conf"
tlx_times=$out/tlx_times.txt
: >"$tlx_times"
# wall-ms peak-KiB of one run of "$@", its output thrown away (the clock
# read around it: finer than time's 10 ms).
wall_peak() {
  local t0 t1
  t0=$(now_ns)
  /usr/bin/time -f '%M' -o "$out/time.txt" "$@" >/dev/null 2>>"$out/tlx.log" || true
  t1=$(now_ns)
  awk -v d=$(( t1 - t0 )) '{ printf "%.1f %d\n", d / 1e6, $1 }' "$out/time.txt"
}
# The elapsed time of 50 calls of "$@", in ms per call.
per_call() {
  local t0 t1
  t0=$(now_ns)
  for _ in $(seq 50); do "$@" >/dev/null 2>&1 || true; done
  t1=$(now_ns)
  awk -v d=$(( t1 - t0 )) 'BEGIN{ printf "%.3f", d / 50 / 1e6 }'
}
for _ in $(seq "$rounds"); do
  read -r text_ms text_kb < <(TOLMA_SSI_SOCKET=$ssisim_port wall_peak "$tlx_bin" volumes)
  read -r json_ms json_kb < <(TOLMA_SSI_SOCKET=$ssisim_port wall_peak "$tlx_bin" volumes --output-format json)
  read -r floor_ms _ < <(TOLMA_SSI_SOCKET=$ssisim_port wall_peak "$bin/bench_volume_query")
  tlx_call=$(TOLMA_SSI_SOCKET=$ssisim_port per_call "$tlx_bin" drives 0,0,90,0)
  optlx_call=$(per_call "$optlx_bin" "$out/optlx.conf" di 1)
  printf '%s %s %s %s %s %s %s\n' "$text_ms" "$text_kb" "$json_ms" "$json_kb" "$tlx_call" "$optlx_call" "$floor_ms" >>"$tlx_times"
done
stop_ssisim
tlx_col() { awk -v c="$1" '{ print $c }' "$tlx_times" | min_median_max; }
tlx_peak() { awk -v c="$1" '$c > m { m = $c } END { printf "%.1f", m / 1024 }' "$tlx_times"; }
read -r lo mid hi < <(tlx_col 1)
row "tlx" "tlx volumes, 100,000 volumes, text" "$mid" "ms" "median; min $lo, max $hi; peak RSS $(tlx_peak 2) MB"
read -r lo mid hi < <(tlx_col 3)
row "tlx" "tlx volumes, 100,000 volumes, JSON" "$mid" "ms" "median; min $lo, max $hi; peak RSS $(tlx_peak 4) MB"
read -r lo mid hi < <(tlx_col 7)
row "tlx" "the same volume query, nothing printed (floor)" "$mid" "ms" "bench_volume_query; median; min $lo, max $hi"
# Same-round ratios: each report against the other and against the floor.
tlx_ratio() { awk -v a="$1" -v b="$2" '{ print $a / $b }' "$tlx_times" | min_median_max; }
read -r lo mid hi < <(tlx_ratio 3 1)
row "tlx" "ratio tlx volumes JSON / text" "$mid" "x" "same-round ratio, min/median/max $lo/$mid/$hi"
read -r lo mid hi < <(tlx_ratio 3 7)
row "tlx" "ratio tlx volumes JSON / floor" "$mid" "x" "same-round ratio, min/median/max $lo/$mid/$hi"
read -r lo mid hi < <(tlx_ratio 1 7)
row "tlx" "ratio tlx volumes text / floor" "$mid" "x" "same-round ratio, min/median/max $lo/$mid/$hi"
read -r lo mid hi < <(tlx_col 5)
row "tlx" "tlx drives (one drive), per call" "$mid" "ms" "median of $rounds rounds of 50 calls; min $lo, max $hi"
read -r lo mid hi < <(tlx_col 6)
row "tlx" "optlx di (one drive), per call" "$mid" "ms" "median of $rounds rounds of 50 calls; min $lo, max $hi"
read -r lo mid hi < <(awk '{ print $5 / $6 }' "$tlx_times" | min_median_max)
row "tlx" "ratio tlx call / optlx di call (target <= 1.3)" "$mid" "x" \
  "$(awk -v m="$mid" 'BEGIN{ print (m <= 1.3 ? "met" : "MISSED") }'); same-round ratio, min/median/max $lo/$mid/$hi"
