# shellcheck shell=bash
# Start time and memory at 1,000, 100,000 and 1,000,000 volumes, from the
# inventory and from the state file, and the memory a volume takes beyond
# the 1,000-volume library. Sourced by scripts/bench.
progress "start: ssisim's start time and memory at 1,000, 100,000 and 1,000,000 volumes, from the inventory and from its state file, $rounds rounds"
state_dir=$(mktemp -d "$out/state.XXXXXX")
inventory_of 1000 >/dev/null
inventory_of 100000 >/dev/null
# Start at 1,000, 100,000 and 1,000,000 volumes until the ready file is
# written, and the peak and resident memory then (VmHWM, VmRSS): from the
# inventory, and from the state file it left.
# 1000000 -> 1,000,000
commas() { sed ':a;s/\B[0-9]\{3\}\>/,&/;ta' <<<"$1"; }
startup=$out/startup.txt
: >"$startup"
inventory_of 1000000 >/dev/null
for n in 1000 100000 1000000; do
  rm -f "$state_dir"/s.db*
  start_ssisim --inventory "$out/inventory_$n.txt" --state "$state_dir/s.db"  # writes the state file
  stop_ssisim
  for _ in $(seq "$rounds"); do
    for from in inventory state; do
      args=(--inventory "$out/inventory_$n.txt")
      [[ $from == state ]] && args+=(--state "$state_dir/s.db")
      ready=$out/ready.start
      rm -f "$ready"
      t0=$(now_ns)
      "$ssisim_bin" --socket 0 --no-event-log --ready-file "$ready" "${args[@]}" >>"$out/ssisim.log" 2>&1 &
      ssisim_pid=$!
      pids+=("$ssisim_pid")
      for _ in $(seq 4000); do [[ -s $ready ]] && break; sleep 0.005; done
      t1=$(now_ns)
      hwm=$(awk '/^VmHWM/ { print $2 }' "/proc/$ssisim_pid/status")
      rss=$(awk '/^VmRSS/ { print $2 }' "/proc/$ssisim_pid/status")
      stop_ssisim
      printf '%s\t%d\t%d\t%d\t%d\n' "$from" $(( (t1 - t0) / 1000000 )) "$hwm" "$n" "$rss" >>"$startup"
    done
  done
  for from in inventory state; do
    read -r lo mid hi < <(awk -F '\t' -v k="$from" -v n="$n" '$1 == k && $4 == n { print $2 }' "$startup" | sort -n |
      awk '{ v[NR] = $1 } END { printf "%d %d %d\n", v[1], v[int((NR + 1) / 2)], v[NR] }')
    peak=$(awk -F '\t' -v k="$from" -v n="$n" '$1 == k && $4 == n && $3 > m { m = $3 } END { printf "%.1f", m / 1024 }' "$startup")
    label="from the inventory"
    [[ $from == state ]] && label="from its state file"
    size=$(commas "$n")
    row "start" "start at $size volumes, $label" "$mid" "ms" \
      "median; min $lo, max $hi; peak RSS $peak MB"
  done
done
# Bytes a volume beyond the 1,000-volume library: the median of the rounds'
# figures at N volumes less that at 1,000, over the volumes between.
median_kb() {
  awk -F '\t' -v k="$1" -v n="$2" -v c="$3" '$1 == k && $4 == n { print $c }' "$startup" | sort -n |
    awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
for n in 100000 1000000; do
  for from in inventory state; do
    label="from the inventory"
    [[ $from == state ]] && label="from its state file"
    peak=$(awk -v a="$(median_kb "$from" "$n" 3)" -v b="$(median_kb "$from" 1000 3)" -v n="$n" \
      'BEGIN { printf "%.0f", (a - b) * 1024 / (n - 1000) }')
    resident=$(awk -v a="$(median_kb "$from" "$n" 5)" -v b="$(median_kb "$from" 1000 5)" -v n="$n" \
      'BEGIN { printf "%.0f", (a - b) * 1024 / (n - 1000) }')
    worst=$(( peak > resident ? peak : resident ))
    row "start" "bytes a volume at $(commas "$n") volumes beyond the 1,000-volume base, $label (target <= 150)" \
      "$worst" "B" "$( ((worst <= 150)) && echo met || echo MISSED); peak (VmHWM) $peak B, resident after start (VmRSS) $resident B; medians of $rounds rounds"
  done
done
