# shellcheck shell=bash
# What the sections of scripts/bench share: starting and stopping ssisim,
# rows of the table, and the arithmetic of rounds. Sourced by scripts/bench
# after $out, $rows and $ssisim_bin are set.

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
}
trap cleanup EXIT

# Starts ssisim with the given options; sets ssisim_pid and ssisim_port (and
# ssisim_http_port with --http).
start_ssisim() {
  local ready=$out/ready.$$.$RANDOM
  "$ssisim_bin" --socket 0 --no-event-log --ready-file "$ready" "$@" >>"$out/ssisim.log" 2>&1 &
  ssisim_pid=$!
  pids+=("$ssisim_pid")
  for _ in $(seq 100); do
    [[ -s $ready ]] && break
    sleep 0.05
  done
  if [[ ! -s $ready ]]; then
    echo "bench: ssisim did not become ready" >&2
    exit 1
  fi
  ssisim_port=$(sed -n 's/^ssisim: ready on socket \([0-9]*\).*/\1/p' "$ready")
  ssisim_http_port=$(sed -n 's/.*, http on port \([0-9]*\).*/\1/p' "$ready")  # with --http
  rm -f "$ready"
}
stop_ssisim() {
  kill "$ssisim_pid" 2>/dev/null || true
  wait "$ssisim_pid" 2>/dev/null || true
}
# "min median max" of the numbers on standard input, one a line.
min_median_max() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) { print "0 0 0"; exit } printf "%.3f %.3f %.3f\n", v[1], v[int((NR + 1) / 2)], v[NR] }'
}
# row SECTION MEASUREMENT VALUE UNIT NOTE: one row of the table.
row() { printf 'ROW\t%s\t%s\t%s\t%s\t%s\n' "$@" >>"$rows"; }
now_ns() { date +%s%N; }
# a/b with three decimals; "met" or "MISSED" for a/b against target $3.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{ printf "%.3f", a/b }'; }
verdict() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN{ print (a/b >= t ? "met" : "MISSED") }'; }
# The inventory of bench_inventory N in the results, made once a run.
inventory_of() {
  [[ -s $out/inventory_$1.txt ]] || "$bin/bench_inventory" "$1" >"$out/inventory_$1.txt"
  echo "$out/inventory_$1.txt"
}
