# shellcheck shell=bash
# status: what reading the status server costs the tape clients. At 100,000
# volumes, 8 client processes under load with the page /, /api/state and
# /metrics each polled twice a second (bench_status_poll), next to the same
# load unpolled. Each round alternates the two a second at a time (so that a
# change in the machine's load between them counts little) and gives the
# ratio of the rates' sums. Then ssisim's memory before the polls and
# after them, and /metrics and /api/state's last page at 1,000 and
# 1,000,000 volumes. Sourced by scripts/bench.
status_seconds=${BENCH_STATUS_SECONDS:-4}
status_clients=8
progress "status: $rounds rounds of $status_clients clients at 100,000 volumes, $status_seconds s with /, /api/state and /metrics each polled twice a second and $status_seconds s without, a second at a time; /metrics and /api/state at 1,000 and 1,000,000 volumes"
status=$out/status.txt
polls=$out/status_polls.txt
: >"$status"
: >"$polls"
inventory_of 100000 >/dev/null
start_ssisim --inventory "$out/inventory_100000.txt" --http 0
rss_kb() { awk '/^VmRSS/ { print $2 }' "/proc/$ssisim_pid/status"; }
base_kb=$(rss_kb)
# status_run ROUND KIND: one load run of a second, polled when KIND is
# "polled"; "round kind rate" into status.txt
status_run() {
  local poller= line rate
  if [[ $2 == polled ]]; then
    "$bin/bench_status_poll" "$ssisim_http_port" 1 2 / /api/state /metrics >>"$polls" 2>>"$out/status.err" &
    poller=$!
  fi
  if line=$(TOLMA_SSI_SOCKET=$ssisim_port "$bin/bench_roundtrip" load "$status_clients" 1 2>>"$out/status.err"); then
    rate=$(echo "$line" | cut -f4)
  else
    rate=0
  fi
  [[ -z $poller ]] || wait "$poller" || echo "round $1: a poll failed" >>"$out/status.err"
  printf '%s %s %s\n' "$1" "$2" "$rate" >>"$status"
}
for r in $(seq "$rounds"); do
  for second in $(seq "$status_seconds"); do
    if (( (r + second) % 2 )); then
      status_run "$r" unpolled
      status_run "$r" polled
    else
      status_run "$r" polled
      status_run "$r" unpolled
    fi
  done
done
sleep 1
after_kb=$(rss_kb)
peak_kb=$(awk '/^VmHWM/ { print $2 }' "/proc/$ssisim_pid/status")
stop_ssisim
read -r lo mid hi < <(awk '$2 == "polled" { p[$1] += $3 } $2 == "unpolled" { u[$1] += $3 }
  END { for (r in p) if (u[r] > 0) print p[r] / u[r] }' "$status" | min_median_max)
row "status" "clients' rate polled / unpolled, $status_clients clients at 100,000 volumes (target >= 0.95)" "$mid" "x" \
  "$(awk -v m="$mid" 'BEGIN{ print (m >= 0.95 ? "met" : "MISSED") }'); same-run ratio per round ($status_seconds s of each, a second at a time), min/median/max $lo/$mid/$hi; /, /api/state and /metrics each twice a second"
for path in / /api/state /metrics; do
  bytes=$(awk -F '\t' -v p="$path" '$1 == p { print $4 }' "$polls" | min_median_max | cut -d' ' -f2)
  read -r ms_lo ms_mid ms_hi < <(awk -F '\t' -v p="$path" '$1 == p { print $5 }' "$polls" | min_median_max)
  longest=$(awk -F '\t' -v p="$path" '$1 == p { print $6 }' "$polls" | min_median_max | cut -d' ' -f3)
  row "status" "GET $path at 100,000 volumes, while polled" "$ms_mid" "ms" \
    "median of the rounds' medians (min $ms_lo, max $ms_hi), longest ${longest} ms; $(awk -v b="$bytes" 'BEGIN{ printf "%.0f", b }') bytes"
done
row "status" "ssisim RSS after the polls at 100,000 volumes" "$(awk -v k="$after_kb" 'BEGIN{ printf "%.1f", k / 1024 }')" "MB" \
  "before them $(awk -v k="$base_kb" 'BEGIN{ printf "%.1f", k / 1024 }') MB, peak $(awk -v k="$peak_kb" 'BEGIN{ printf "%.1f", k / 1024 }') MB"

# /metrics and the last page of /api/state by library size: each polled 20
# times a second for 2 s, in turn. The last page is asked for by the label
# before it (after=) and by its offset, which is stepped over in short reads.
inventory_of 1000 >/dev/null
inventory_of 1000000 >/dev/null
sizes=$out/status_sizes.txt
: >"$sizes"
for n in 1000 1000000; do
  start_ssisim --inventory "$out/inventory_$n.txt" --http 0
  last_after=
  [[ $n == 1000000 ]] && last_after="?after=V98999"  # V99000 to V99999 are the last 1,000 in label order
  for path in /metrics "/api/state$last_after" "/api/state?offset=$((n - 1000))"; do
    "$bin/bench_status_poll" "$ssisim_http_port" 2 20 "$path" | sed "s/^/$n\t/" >>"$sizes"
  done
  stop_ssisim
done
size_field() { awk -F '\t' -v n="$1" -v p="$2" -v f="$3" '$1 == n && $2 == p { print $f }' "$sizes"; }
size_row() {
  local what=$1 small=$2 big=$3
  row "status" "GET $what at 1,000,000 / 1,000 volumes" "$(ratio "$(size_field 1000000 "$big" 6)" "$(size_field 1000 "$small" 6)")" "x" \
    "median ms $(size_field 1000 "$small" 6) -> $(size_field 1000000 "$big" 6), bytes $(size_field 1000 "$small" 5) -> $(size_field 1000000 "$big" 5)"
}
size_row /metrics /metrics /metrics
size_row "/api/state, the last page by after=" /api/state "/api/state?after=V98999"
row "status" "GET /api/state?offset=999000 at 1,000,000 volumes" "$(size_field 1000000 "/api/state?offset=999000" 6)" "ms" \
  "median; the offset stepped over in reads of at most 16,384 volumes, the clients served between them; at 1,000 volumes (offset 0) $(size_field 1000 "/api/state?offset=0" 6) ms"
