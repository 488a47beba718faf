#!/usr/bin/env bash
# tlx exporter scraped by Debian's Prometheus, against the simulator: the
# server's query API reports what a mount, an enter and a scratch mount
# changed, and a mount in progress; promtool finds the exposition, the
# documented scrape configuration and alert rules clean; with the simulator
# stopped, the values age, the simulator's own metrics pass promtool too, the documented alert turns pending and a scrape
# still answers within its timeout.
#
#   exporter_prometheus_test.sh SOURCE_DIR BUILD_DIR
#
# Runs in a network namespace of its own (skipped, exit 77, without root or
# the prometheus package: scripts/install-deps test).
set -euo pipefail
source_dir=$1
build_dir=$2
for p in prometheus promtool curl python3; do
  command -v "$p" >/dev/null || { echo "SKIP: $p is not installed (scripts/install-deps test)"; exit 77; }
done
[ "$(id -u)" -eq 0 ] || { echo "SKIP: a network namespace of the test's own needs root"; exit 77; }
if [ -z "${TOLMA_EXPORTER_NS:-}" ]; then
  TOLMA_EXPORTER_NS=1 exec unshare -n bash "$0" "$@"
fi
ip link set lo up

work=$(mktemp -d /tmp/tolma-exporter.XXXXXX)
cleanup() {
  local rc=$?
  for p in $(jobs -p); do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ "$rc" -ne 0 ]; then
    for f in "$work"/*.log; do [ -f "$f" ] && { echo "== $f"; tail -n 30 "$f"; }; done
  fi
  rm -rf "$work"
  exit "$rc"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
t0=$(date +%s)
step() { echo "$(($(date +%s) - t0)) s: $*"; }
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
wait_for_file() { for _ in $(seq 100); do [ -s "$1" ] && return 0; sleep 0.1; done; fail "no $1"; }

tlx=$build_dir/tlx/tlx
doc=$source_dir/docs/exporter.md
# The ```yaml block of the document that starts with the given line.
yaml_block() {
  awk -v first="$1" '/^```yaml$/ {inside=1; n=0; next} /^```$/ {if (keep) exit; inside=0; next}
    inside { if (n == 0 && $0 == first) keep=1; n++; if (keep) print }' "$doc"
}
yaml_block "groups:" >"$work/rules.yml"
yaml_block "scrape_configs:" >"$work/doc-scrape.yml"
[ -s "$work/rules.yml" ] && [ -s "$work/doc-scrape.yml" ] || fail "the document lacks its yaml blocks"
promtool check rules "$work/rules.yml" >"$work/promtool-rules.log" 2>&1 || fail "promtool check rules: $(cat "$work/promtool-rules.log")"
promtool check config "$work/doc-scrape.yml" >"$work/promtool-config.log" 2>&1 ||
  fail "promtool check config: $(cat "$work/promtool-config.log")"

# Mounts take 3 s, so that one is seen in progress.
"$build_dir/ssisim/ssisim" --socket 0 --no-event-log --http 0 --ready-file "$work/ready" --delay MOUNT=3 \
  >"$work/ssisim.log" 2>&1 &
sim=$!
wait_for_file "$work/ready"
export TOLMA_SSI_SOCKET=$(sed -n 's/^ssisim: ready on socket \([0-9]*\).*/\1/p' "$work/ready")

exporter_port=$(free_port)
"$tlx" exporter --listen "127.0.0.1:$exporter_port" --interval 1 --timeout 2 >"$work/exporter.log" 2>&1 &
metrics=http://127.0.0.1:$exporter_port/metrics

prom_port=$(free_port)
cat >"$work/prometheus.yml" <<CONF
global:
  scrape_interval: 1s
  scrape_timeout: 1s
  evaluation_interval: 1s
rule_files: ["$work/rules.yml"]
scrape_configs:
  - job_name: tape-library
    static_configs:
      - targets: ["127.0.0.1:$exporter_port"]
CONF
prometheus --config.file="$work/prometheus.yml" --storage.tsdb.path="$work/data" \
  --web.listen-address="127.0.0.1:$prom_port" >"$work/prometheus.log" 2>&1 &
api=http://127.0.0.1:$prom_port/api/v1/query

# expect QUERY VALUE: waits (at most 30 s) until the query's only sample
# has the value.
expect() {
  python3 - "$api" "$1" "$2" <<'PY' || fail "Prometheus: $1 is not $2"
import json, sys, time, urllib.parse, urllib.request
api, query, want = sys.argv[1], sys.argv[2], float(sys.argv[3])
seen = None
for _ in range(120):
    try:
        with urllib.request.urlopen(api + "?" + urllib.parse.urlencode({"query": query}), timeout=2) as r:
            result = json.load(r)["data"]["result"]
        seen = [float(s["value"][1]) for s in result]
        if seen == [want]:
            sys.exit(0)
    except OSError:
        pass
    time.sleep(0.25)
print(f"{query}: {seen}, not [{want}]")
sys.exit(1)
PY
}

# The library as it starts: VOL004 in 0,0,10,0, drive 0,1,10,0 offline,
# pool 5 with 3 scratch volumes and a low water mark of 1.
step start
expect 'tlx_up' 1
step up
expect 'tlx_build_info{version!=""}' 1
expect 'tlx_drive_loaded{drive="0,0,10,0",volume="VOL004"}' 1
expect 'tlx_drive_state{drive="0,1,10,0",state="offline"}' 1
expect 'tlx_pool_scratch_volumes{pool="5"}' 3
expect 'tlx_pool_low_water_mark_volumes{pool="5"}' 1
expect 'ALERTS{alertname="TapeLibraryDriveOffline",drive="0,1,10,0",alertstate="pending"}' 1
used_before=$(curl -s "$metrics" | sed -n 's/^tlx_lsm_used_cells{lsm="0,0"} //p')
free_before=$(curl -s "$metrics" | sed -n 's/^tlx_lsm_free_cells{lsm="0,0"} //p')
[ -n "$used_before" ] && [ -n "$free_before" ] || fail "no cells of LSM 0,0 in $(curl -s "$metrics")"

step initial
# A mount, seen in progress and done.
"$tlx" mount VOL001 0,0,10,1 >"$work/mount.log" 2>&1 &
mount=$!
expect 'tlx_requests_in_flight{command="mount"}' 1
wait "$mount" || fail "tlx mount: $(cat "$work/mount.log")"
expect 'tlx_drive_loaded{drive="0,0,10,1",volume="VOL001"}' 1

step mount
# An enter of two cartridges: one waits in CAP 0,0,0 from the start, one is
# put beside it.
"$tlx" sim --ready-file "$work/ready" put 0,0,0 NEW900 >"$work/put.log" 2>&1 || fail "tlx sim put: $(cat "$work/put.log")"
entered=$("$tlx" --output-format json enter 0,0,0 | python3 -c 'import json,sys; print(len(json.load(sys.stdin)["volumes"]))') ||
  fail "tlx enter"
[ "$entered" -ge 1 ] || fail "nothing entered"
expect 'tlx_lsm_used_cells{lsm="0,0"}' $((used_before + entered))
expect 'tlx_lsm_free_cells{lsm="0,0"}' $((free_before - entered))

step enter
# A scratch mount from pool 5.
"$tlx" mount-scratch 5 0,0,10,2 >"$work/scratch.log" 2>&1 || fail "tlx mount-scratch: $(cat "$work/scratch.log")"
expect 'tlx_pool_scratch_volumes{pool="5"}' 2
expect 'count(tlx_drive_loaded{drive="0,0,10,2",volume=~"SCR.*"} == 1)' 1

curl -s "$metrics" >"$work/metrics.txt"
promtool check metrics <"$work/metrics.txt" >"$work/promtool-metrics.log" 2>&1 ||
  fail "promtool check metrics: $(cat "$work/promtool-metrics.log")"
# The simulator's own metrics, after the same requests.
sim_http=$(sed -n 's/.*http on port \([0-9]*\).*/\1/p' "$work/ready")
curl -s "http://127.0.0.1:$sim_http/metrics" >"$work/sim-metrics.txt"
grep -q '^ssisim_request_duration_seconds_count{command="MOUNT"} 1$' "$work/sim-metrics.txt" ||
  fail "ssisim's metrics: $(cat "$work/sim-metrics.txt")"
promtool check metrics <"$work/sim-metrics.txt" >"$work/promtool-sim.log" 2>&1 ||
  fail "promtool check metrics on ssisim: $(cat "$work/promtool-sim.log")"

# The server goes away: the values stay, their age grows, the alert turns
# pending, and the scrape still answers at once.
step scratch
kill "$sim"
wait "$sim" || true
expect 'tlx_last_success_age_seconds > bool 4' 1
expect 'tlx_up' 0
expect 'tlx_poll_failures_total > bool 1' 1
expect 'ALERTS{alertname="TapeLibraryServerNotAnswering",alertstate="pending"}' 1
expect 'tlx_drive_loaded{drive="0,0,10,1",volume="VOL001"}' 1
expect 'up{job="tape-library"}' 1
expect 'scrape_duration_seconds{job="tape-library"} < bool 1' 1
curl -s -m 1 "$metrics" | grep -q '^tlx_last_success_age_seconds ' || fail "a scrape with the server gone took over 1 s"
step stopped
echo "PASS"
