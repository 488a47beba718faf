# shellcheck shell=bash
# Enter+eject and scratch mount+dismount at 1,000 and 100,000 volumes.
# Sourced by scripts/bench.
progress "room: enter+eject and scratch mount+dismount at 1,000 and 100,000 volumes, $rounds rounds of $seconds s"
# An enter looks for the first free cell of its LSM, a scratch mount for the
# first scratch volume of its pool; both inventories put every free cell and
# every scratch volume behind all the others.
room=$out/room.txt
: >"$room"
room_sizes=(1000 100000)
for n in "${room_sizes[@]}"; do "$bin/bench_enter_scratch" inventory "$n" >"$out/room_inventory_$n.txt"; done
for _ in $(seq "$rounds"); do
  for n in "${room_sizes[@]}"; do
    for mode in enter scratch; do
      start_ssisim --inventory "$out/room_inventory_$n.txt"
      if ! TOLMA_SSI_SOCKET=$ssisim_port "$bin/bench_enter_scratch" "$mode" "$seconds" | sed "s/^/$mode $n\t/" >>"$room"; then
        echo "bench: the $mode run at $n volumes failed" >&2
      fi
      stop_ssisim
    done
  done
done
declare -A room_med
for mode in enter scratch; do
  label="enter+eject"
  [[ $mode == scratch ]] && label="scratch mount+dismount (and set scratch)"
  for n in "${room_sizes[@]}"; do
    read -r lo mid hi < <(awk -F '\t' -v k="$mode $n" '$1 == k { print $2 }' "$room" | min_median_max)
    room_med[$mode$n]=$mid
    row "room" "$label, $n volumes" "$mid" "pairs/s" "median; min $lo, max $hi over $rounds rounds"
  done
  row "room" "ratio 100,000 / 1,000 volumes, $label (target >= 0.8)" \
    "$(ratio "${room_med[${mode}100000]}" "${room_med[${mode}1000]}")" "x" \
    "$(verdict "${room_med[${mode}100000]}" "${room_med[${mode}1000]}" 0.8)"
done
