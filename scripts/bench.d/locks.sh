# shellcheck shell=bash
# Lock+unlock pairs with a new lock id each at 1,000 and 100,000 volumes.
# Sourced by scripts/bench.
progress "locks: lock+unlock pairs with a new lock id at 1,000 and 100,000 volumes, $rounds rounds of $seconds s"
# Every lock asks for a new lock id; the libraries of the room section.
room_sizes=(1000 100000)
for n in "${room_sizes[@]}"; do
  [[ -s $out/room_inventory_$n.txt ]] || "$bin/bench_enter_scratch" inventory "$n" >"$out/room_inventory_$n.txt"
done
locks=$out/locks.txt
: >"$locks"
for _ in $(seq "$rounds"); do
  for n in "${room_sizes[@]}"; do
    start_ssisim --inventory "$out/room_inventory_$n.txt"
    if ! TOLMA_SSI_SOCKET=$ssisim_port "$bin/bench_lock_ids" "$seconds" | sed "s/^/$n\t/" >>"$locks"; then
      echo "bench: the lock run at $n volumes failed" >&2
    fi
    stop_ssisim
  done
done
declare -A lock_med
for n in "${room_sizes[@]}"; do
  read -r lo mid hi < <(awk -F '\t' -v k="$n" '$1 == k { print $2 }' "$locks" | min_median_max)
  lock_med[$n]=$mid
  row "locks" "lock+unlock with a new lock id, $n volumes" "$mid" "pairs/s" "median; min $lo, max $hi over $rounds rounds"
done
row "locks" "ratio 100,000 / 1,000 volumes, new lock ids (target >= 0.8)" \
  "$(ratio "${lock_med[100000]}" "${lock_med[1000]}")" "x" "$(verdict "${lock_med[100000]}" "${lock_med[1000]}" 0.8)"
