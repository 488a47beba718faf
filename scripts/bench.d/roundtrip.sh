# shellcheck shell=bash
# Round trips through the client library and ssisim next to a raw loopback
# exchange of the same three messages; apiprobe -c's whole run. Sourced by
# scripts/bench.
progress "round trips: $rounds rounds of raw loopback, library + minimal responder and library + ssisim, $seconds s each"
# Rounds of raw baseline, library + minimal responder and library + ssisim,
# interleaved so that a disturbance of the machine hits all three; the median
# of each counts.
start_ssisim
: >"$out/roundtrip.txt"
for r in $(seq "$rounds"); do
  "$bin/bench_roundtrip" raw "$seconds" >>"$out/roundtrip.txt"
  "$bin/bench_roundtrip" direct "$seconds" >>"$out/roundtrip.txt"
  TOLMA_SSI_SOCKET=$ssisim_port "$bin/bench_roundtrip" lib "$seconds" >>"$out/roundtrip.txt"
done
stop_ssisim
# The median row of those whose label starts with $1.
median_row() {
  grep -F $'\t'"$1" "$out/roundtrip.txt" | sort -t $'\t' -k4,4n | sed -n "$(( (rounds + 1) / 2 ))p"
}
raw=$(median_row "raw loopback")
direct=$(median_row "client library + minimal")
lib=$(median_row "client library + ssisim")
for line in "$raw" "$direct" "$lib"; do
  [[ -n $line ]] || { echo "bench: a round-trip run failed (see $out/roundtrip.txt)" >&2; exit 1; }
  printf '%s (median of %s)\n' "$line" "$rounds" >>"$rows"
done
raw_rate=$(echo "$raw" | cut -f4)
direct_rate=$(echo "$direct" | cut -f4)
lib_rate=$(echo "$lib" | cut -f4)
# Same-run ratios: each round's library + ssisim rate over that round's raw
# rate; minimum, median and maximum over the rounds.
pair_ratios=$(paste <(grep -F $'\t'"raw loopback" "$out/roundtrip.txt" | cut -f4) \
  <(grep -F $'\t'"client library + ssisim" "$out/roundtrip.txt" | cut -f4) | awk '{ print $2 / $1 }' | min_median_max)
read -r pr_min pr_med pr_max <<<"$pair_ratios"
row "round trip" "ratio library+ssisim / raw (target >= 0.90)" "$pr_med" "x" \
  "$(awk -v m="$pr_med" 'BEGIN{ print (m >= 0.9 ? "met" : "MISSED") }'); same-run ratio per round, min/median/max $pr_min/$pr_med/$pr_max"
row "round trip" "ratio library+minimal responder / raw" "$(ratio "$direct_rate" "$raw_rate")" "x" \
  "the library's own share"
probe_requests=$(grep -c 'request received' "$out/seed4.txt" || true)
row "round trip" "apiprobe -c whole run vs ssisim --profile check" "$best_ms" "ms" \
  "best of 3, exit status $probe_rc, $probe_requests requests, $(awk -v t="$best_ms" -v n="$probe_requests" 'BEGIN{ printf "%.2f", (n>0 ? t/n : 0) }') ms each"
