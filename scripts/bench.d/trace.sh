# shellcheck shell=bash
# The trace decoder on a large generated trace next to xxd -r -p. Sourced
# by scripts/bench.
progress "trace decoding: pktlens (long and -s) and xxd -r -p, $rounds rounds on a generated trace of $trace_mb MB"
"$bin/bench_tracegen" "$trace_mb" "$out/big_trace.txt" "$out/seed4.txt" "$out/seed3.txt" "$out/seed2.txt" \
  >"$out/tracegen.txt"
bytes=$(stat -c %s "$out/big_trace.txt")
# Rounds of pktlens (long report and -s) and xxd, interleaved, so that a
# disturbance of the machine hits all three; each round gives its own
# ratios, and the rows show their minimum, median and maximum. Throughput is
# taken from the CPU time (user + system) of the process, which other work
# on the machine disturbs less than the elapsed time; all three programs are
# single-threaded. Peak memory is the largest of the rounds.
p_m=0 s_m=0 x_m=0
: >"$out/trace_rounds.txt"
# CPU seconds to the microsecond (bench_cpu_time reads the kernel's account
# with wait4; time(1) would round them to 10 ms, a tenth of a pktlens -s run).
measure() {  # prints "cpu-seconds peak-KiB" of one run of "$@"
  "$bin/bench_cpu_time" "$@" <"$out/big_trace.txt" >/dev/null 2>"$out/time.txt"
  tail -n 1 "$out/time.txt" | awk '{ t = $1 + $2; printf "%.6f %d\n", (t > 0 ? t : 0.000001), $3 }'
}
for _ in $(seq "$rounds"); do
  read -r pt m < <(measure "$pktlens_bin")
  (( m > p_m )) && p_m=$m
  read -r st m < <(measure "$pktlens_bin" -s)
  (( m > s_m )) && s_m=$m
  read -r xt m < <(measure xxd -r -p)
  (( m > x_m )) && x_m=$m
  echo "$pt $st $xt" >>"$out/trace_rounds.txt"
done
# Minimum, median and maximum of column $1 of the rounds (ratios: xxd's time
# over pktlens' time is pktlens' throughput over xxd's).
spread() {
  awk -v c="$1" '{ print (c == "long" ? $3 / $1 : (c == "short" ? $3 / $2 : (c == "lt" ? $1 : (c == "st" ? $2 : $3)))) }' \
    "$out/trace_rounds.txt" | min_median_max
}
# Peak memory must not grow with the trace: a tenth of it for comparison.
head -c $((bytes / 10)) "$out/big_trace.txt" >"$out/small_trace.txt"
/usr/bin/time -f '%M' -o "$out/time.txt" "$pktlens_bin" <"$out/small_trace.txt" >/dev/null
small_m=$(cat "$out/time.txt")
mb=$(awk -v b="$bytes" 'BEGIN{ printf "%.1f", b/1048576 }')
rate() { awk -v b="$bytes" -v t="$1" 'BEGIN{ printf "%.1f", b/1048576/t }'; }
read -r lt_min lt_med lt_max < <(spread lt)
read -r st_min st_med st_max < <(spread st)
read -r xt_min xt_med xt_max < <(spread xt)
mem() { awk -v m="$1" 'BEGIN{ printf "%.1f", m/1024 }'; }
row "trace" "pktlens long report, ${mb} MB trace" "$(rate "$lt_med")" "MB/s" \
  "median of $rounds; CPU s min/median/max $lt_min/$lt_med/$lt_max, peak RSS $(mem "$p_m") MB"
row "trace" "pktlens -s, same input" "$(rate "$st_med")" "MB/s" \
  "median of $rounds; CPU s min/median/max $st_min/$st_med/$st_max, peak RSS $(mem "$s_m") MB"
row "trace" "xxd -r -p, same input" "$(rate "$xt_med")" "MB/s" \
  "median of $rounds; CPU s min/median/max $xt_min/$xt_med/$xt_max, peak RSS $(mem "$x_m") MB"
# ratio_row LABEL COLUMN TARGET
ratio_row() {
  local min med max
  read -r min med max < <(spread "$2")
  row "trace" "$1 (target >= $3)" "$med" "x" \
    "$(awk -v m="$med" -v t="$3" 'BEGIN{ print (m >= t ? "met" : "MISSED") }'); same-run ratio per round, min/median/max $min/$med/$max"
}
ratio_row "ratio pktlens long report / xxd" long 1.0
ratio_row "ratio pktlens -s / xxd" short 1.5
peak=$(( p_m > s_m ? p_m : s_m ))
row "trace" "pktlens peak memory (target < 8 MB)" "$(mem "$peak")" "MB" \
  "$(awk -v m="$peak" 'BEGIN{ print (m < 8192 ? "met" : "MISSED") }'); $(mem "$small_m") MB on a tenth of the trace"
