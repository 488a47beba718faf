# shellcheck shell=bash
# ssisim under load from 1 to 500 client processes, next to a raw server of
# one thread and one of a thread per core. Sourced by scripts/bench.
# Rounds of 1, 2, 4, 8, 50 and 500 client processes against ssisim (with its
# default threads, and with --threads 1) and against the two raw floors
# (bench/raw_floor.h): one thread with one listener, and a thread per core
# each with its own listener on the same port. Within a round every client
# count runs against all four one after another, so that a disturbance of
# the machine hits all of them; each round gives its own ratios and the rows
# show their minimum, median and maximum.
cores=$(nproc)
load_counts=(1 2 4 8 50 500)
progress "ssisim under load: $rounds rounds of ${load_counts[*]} client processes against ssisim, ssisim --threads 1, the one-thread raw floor and the $cores-thread raw floor, $load_seconds s each"
start_ssisim --threads 1
one_thread_port=$ssisim_port
one_thread_pid=$ssisim_pid
start_ssisim
sim_threads=$(ls "/proc/$ssisim_pid/task" | wc -l)
ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$ssisim_pid/stat"; }
load=$out/load.txt
: >"$load"
# load_run ROUND CLIENTS KIND COMMAND...: one run, "round clients kind rate cpu%" into load.txt
load_run() {
  local round=$1 clients=$2 kind=$3 line rate busy=- c0 c1 t0 t1
  shift 3
  c0=$(cpu_ticks)
  t0=$(now_ns)
  if line=$("$@" 2>>"$out/load.err"); then
    rate=$(echo "$line" | cut -f4)
  else
    rate=0
  fi
  t1=$(now_ns)
  c1=$(cpu_ticks)
  [[ $kind == ssisim ]] && busy=$(awk -v a="$c0" -v b="$c1" -v t="$(( (t1 - t0) / 1000000 ))" -v k="$ticks" \
    'BEGIN{ printf "%.0f", (b - a) / k * 100000 / t }')
  printf '%s %s %s %s %s\n' "$round" "$clients" "$kind" "$rate" "$busy" >>"$load"
}
for r in $(seq "$rounds"); do
  for clients in "${load_counts[@]}"; do
    load_run "$r" "$clients" ssisim env TOLMA_SSI_SOCKET="$ssisim_port" "$bin/bench_roundtrip" load "$clients" "$load_seconds"
    load_run "$r" "$clients" ssisim1 env TOLMA_SSI_SOCKET="$one_thread_port" "$bin/bench_roundtrip" load "$clients" "$load_seconds"
    load_run "$r" "$clients" floor1 "$bin/bench_roundtrip" floor 1 "$clients" "$load_seconds"
    load_run "$r" "$clients" floorN "$bin/bench_roundtrip" floor "$cores" "$clients" "$load_seconds"
  done
done
stop_ssisim
ssisim_pid=$one_thread_pid
stop_ssisim
# "min median max" of the rate of KIND at CLIENTS over the rounds.
load_stats() { awk -v c="$1" -v k="$2" '$2 == c && $3 == k { print $4 }' "$load" | min_median_max; }
# "min median max" of the per-round ratio KIND_A at CLIENTS_A over KIND_B at CLIENTS_B.
load_ratio() {
  awk -v ca="$1" -v ka="$2" -v cb="$3" -v kb="$4" \
    '$2 == ca && $3 == ka { a[$1] = $4 } $2 == cb && $3 == kb { b[$1] = $4 }
     END { for (r in a) if (b[r] > 0) print a[r] / b[r] }' "$load" | min_median_max
}
failed_runs=$(awk '$4 == 0' "$load" | wc -l)
for clients in "${load_counts[@]}"; do
  noun=clients
  [[ $clients == 1 ]] && noun=client
  read -r lo mid hi < <(load_stats "$clients" ssisim)
  read -r rn_lo rn_mid rn_hi < <(load_ratio "$clients" ssisim "$clients" floorN)
  read -r r1_lo r1_mid r1_hi < <(load_ratio "$clients" ssisim "$clients" floor1)
  busy=$(awk -v c="$clients" '$2 == c && $3 == "ssisim" { print $5 }' "$load" | min_median_max | cut -d' ' -f2)
  row "load" "ssisim ($sim_threads threads), $clients $noun" "$(printf '%.0f' "$mid")" "requests/s" \
    "median; min $(printf '%.0f' "$lo"), max $(printf '%.0f' "$hi"); per round x$rn_lo/$rn_mid/$rn_hi of the $cores-thread floor, x$r1_lo/$r1_mid/$r1_hi of the 1-thread floor; ssisim CPU ${busy%.*}%"
  read -r lo mid hi < <(load_stats "$clients" ssisim1)
  read -r r1_lo r1_mid r1_hi < <(load_ratio "$clients" ssisim1 "$clients" floor1)
  row "load" "ssisim --threads 1, $clients $noun" "$(printf '%.0f' "$mid")" "requests/s" \
    "median; min $(printf '%.0f' "$lo"), max $(printf '%.0f' "$hi"); per round x$r1_lo/$r1_mid/$r1_hi of the 1-thread floor"
  for kind in floor1 floorN; do
    threads=1
    [[ $kind == floorN ]] && threads=$cores
    read -r lo mid hi < <(load_stats "$clients" "$kind")
    row "load" "raw floor, $threads-thread server, $clients $noun" "$(printf '%.0f' "$mid")" "requests/s" \
      "median; min $(printf '%.0f' "$lo"), max $(printf '%.0f' "$hi")"
  done
done
for clients in 50 500; do
  read -r lo mid hi < <(load_ratio "$clients" ssisim "$clients" floorN)
  row "load" "ratio ssisim / $cores-thread raw floor, $clients clients (target >= 0.8)" "$mid" "x" \
    "$(awk -v m="$mid" 'BEGIN{ print (m >= 0.8 ? "met" : "MISSED") }'); same-run ratio per round, min/median/max $lo/$mid/$hi"
done
# Growth from 1 to 8 clients, each round's against that round's growth of
# the best raw server at each count: the one-thread floor for one client
# (no thread to wake), the per-core floor for eight.
read -r g_lo g_mid g_hi < <(load_ratio 8 ssisim 1 ssisim)
read -r f_lo f_mid f_hi < <(load_ratio 8 floorN 1 floor1)
row "load" "growth 1 to 8 clients, ssisim (target near-linear: >= 0.8 of the floors')" "$g_mid" "x" \
  "$(awk -v g="$g_mid" -v f="$f_mid" 'BEGIN{ print (f > 0 && g / f >= 0.8 ? "met" : "MISSED") }'); per round min/median/max $g_lo/$g_mid/$g_hi; the floors' growth (1-thread at 1 client to $cores-thread at 8) $f_lo/$f_mid/$f_hi"
(( failed_runs == 0 )) || row "load" "failed load runs (see load.err)" "$failed_runs" "runs" "counted as 0 requests/s"
