# shellcheck shell=bash
# Start time and memory at 100,000 and 1,000,000 volumes, from the
# inventory and from the state file. Sourced by scripts/bench.
progress "start: ssisim's start time and peak memory at 100,000 and 1,000,000 volumes, from the inventory and from its state file, $rounds rounds"
state_dir=$(mktemp -d "$out/state.XXXXXX")
inventory_of 100000 >/dev/null
# Start at 100,000 and at 1,000,000 volumes until the ready file is
# written, and the peak memory then: from the inventory, and from the state
# file it left.
startup=$out/startup.txt
: >"$startup"
inventory_of 1000000 >/dev/null
for n in 100000 1000000; do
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
      stop_ssisim
      printf '%s\t%d\t%d\t%d\n' "$from" $(( (t1 - t0) / 1000000 )) "$hwm" "$n" >>"$startup"
    done
  done
  for from in inventory state; do
    read -r lo mid hi < <(awk -F '\t' -v k="$from" -v n="$n" '$1 == k && $4 == n { print $2 }' "$startup" | sort -n |
      awk '{ v[NR] = $1 } END { printf "%d %d %d\n", v[1], v[int((NR + 1) / 2)], v[NR] }')
    peak=$(awk -F '\t' -v k="$from" -v n="$n" '$1 == k && $4 == n && $3 > m { m = $3 } END { printf "%.1f", m / 1024 }' "$startup")
    label="from the inventory"
    [[ $from == state ]] && label="from its state file"
    size=100,000
    [[ $n == 1000000 ]] && size=1,000,000
    row "start" "start at $size volumes, $label" "$mid" "ms" \
      "median; min $lo, max $hi; peak RSS $peak MB"
  done
done
