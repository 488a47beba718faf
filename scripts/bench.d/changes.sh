# shellcheck shell=bash
# Changes per second at 1,000, 10,000, 100,000 and 1,000,000 volumes, with
# and without --state, next to an fsync loop. Sourced by scripts/bench.
progress "changes: mounts and dismounts at 1,000, 10,000, 100,000 and 1,000,000 volumes with and without --state, by 1 and by 8 clients, next to a pwrite+fsync loop, $rounds rounds of $seconds s"
# Every round runs the fsync floor and each size with and without a state
# file (a fresh one each time), so that a disturbance hits all of them.
state_dir=$(mktemp -d "$out/state.XXXXXX")
sizes=(1000 10000 100000 1000000)
for n in "${sizes[@]}"; do inventory_of "$n" >/dev/null; done
# The first save of 1,000,000 volumes takes seconds: their state file is
# made once, and each run starts from a copy of it.
made_1m=$state_dir/made_1000000.db
start_ssisim --inventory "$out/inventory_1000000.txt" --state "$made_1m"
stop_ssisim
changes=$out/changes.txt
: >"$changes"
for _ in $(seq "$rounds"); do
  "$bin/bench_changes" fsync "$seconds" "$state_dir" | sed 's/^/fsync\t/' >>"$changes"
  for n in "${sizes[@]}"; do
    for mode in memory state; do
      # One client on one drive, then 8 client processes on 8 drives.
      for clients in 1 8; do
        args=(--inventory "$out/inventory_$n.txt")
        if [[ $mode == state ]]; then
          rm -f "$state_dir"/s.db*
          if [[ $n == 1000000 ]]; then
            cp "$made_1m" "$state_dir/s.db"
            cp "$made_1m-generation" "$state_dir/s.db-generation"
          fi
          args+=(--state "$state_dir/s.db")
        fi
        key="$mode $n"
        [[ $clients == 8 ]] && key="$key x8"
        # The disk's floor right before each run with a state file: on a
        # shared machine the disk's speed moves within seconds, and the
        # ratio rows to the floor take this one.
        if [[ $mode == state ]]; then
          "$bin/bench_changes" fsync 1 "$state_dir" | sed "s/^/floor $key\t/" >>"$changes"
        fi
        start_ssisim "${args[@]}"
        if ! TOLMA_SSI_SOCKET=$ssisim_port "$bin/bench_changes" mount "$seconds" "$n" "$clients" |
          sed "s/^/$key\t/" >>"$changes"; then
          echo "bench: the change run at $n volumes ($mode, $clients clients) failed" >&2
        fi
        stop_ssisim
      done
    done
  done
done
# "min median max" of the rates of key $1.
stats() {
  awk -F '\t' -v k="$1" '$1 == k { print $2 }' "$changes" | sort -n |
    awk '{ v[NR] = $1 } END { if (NR == 0) print "- - -"; else printf "%.0f %.0f %.0f\n", v[1], v[int((NR + 1) / 2)], v[NR] }'
}
# "min median max" of the per-round ratios of key $1 to key $2 (the n-th
# line of each key is from round n).
round_ratios() {
  awk -F '\t' -v a="$1" -v b="$2" '$1 == a { x[++i] = $2 } $1 == b { y[++j] = $2 }
    END { for (k = 1; k <= i && k <= j; k++) if (y[k] > 0) print x[k] / y[k] }' "$changes" | min_median_max
}
# A row of the per-round ratios of key $2 to key $3 against target $4.
ratio_row() {
  local lo mid hi
  read -r lo mid hi < <(round_ratios "$2" "$3")
  row "changes" "$1 (target >= $4)" "$mid" "x" "$(verdict "$mid" 1 "$4"); per round min $lo, max $hi"
}
read -r f_min f_med f_max < <(stats fsync)
row "changes" "fsync floor: 4 KiB pwrite + fsync, same folder" "$f_med" "writes/s" "median; min $f_min, max $f_max over $rounds rounds"
for mode in memory state; do
  for n in "${sizes[@]}"; do
    read -r lo mid hi < <(stats "$mode $n")
    label="in memory"
    [[ $mode == state ]] && label="with --state"
    note="median; min $lo, max $hi over $rounds rounds"
    [[ $mode == state ]] && note="$note; $(ratio "$mid" "$f_med") of the fsync floor"
    row "changes" "mount/dismount, $n volumes, $label" "$mid" "changes/s" "$note"
    read -r lo8 mid8 hi8 < <(stats "$mode $n x8")
    note="median; min $lo8, max $hi8 over $rounds rounds; x$(ratio "$mid8" "$mid") of 1 client"
    [[ $mode == state ]] && note="$note; $(ratio "$mid8" "$f_med") of the fsync floor"
    row "changes" "mount/dismount, $n volumes, $label, 8 clients on 8 drives" "$mid8" "changes/s" "$note"
  done
done
# The ratios are taken in each round, between runs of that round.
ratio_row "ratio 100,000 / 1,000 volumes, in memory" "memory 100000" "memory 1000" 0.8
ratio_row "ratio 100,000 / 1,000 volumes, with --state" "state 100000" "state 1000" 0.8
ratio_row "ratio 100,000 / 1,000 volumes, with --state, 8 clients" "state 100000 x8" "state 1000 x8" 0.8
ratio_row "ratio 1,000,000 / 100,000 volumes, in memory" "memory 1000000" "memory 100000" 0.9
ratio_row "ratio 1,000,000 / 100,000 volumes, in memory, 8 clients" "memory 1000000 x8" "memory 100000 x8" 0.9
ratio_row "ratio 1,000,000 / 100,000 volumes, with --state" "state 1000000" "state 100000" 0.9
ratio_row "ratio 1,000,000 / 100,000 volumes, with --state, 8 clients" "state 1000000 x8" "state 100000 x8" 0.9
for n in "${sizes[@]}"; do
  ratio_row "ratio with --state / fsync floor, $n volumes" "state $n" "floor state $n" 0.35
  ratio_row "ratio with --state / fsync floor, $n volumes, 8 clients" "state $n x8" "floor state $n x8" 0.3
  ratio_row "ratio 8 clients / 1 client with --state, $n volumes" "state $n x8" "state $n" 3
  # The saves run on a thread of their own while the loop applies the next
  # group: with 8 clients the state file costs little of the rate.
  ratio_row "ratio with --state / in memory, $n volumes, 8 clients" "state $n x8" "memory $n x8" 0.8
done
