# shellcheck shell=bash
# Seed traces: apiprobe -c against the check profile at packet versions 4,
# 3 and 2; the sections protocol, roundtrip and trace read them. Sourced by
# scripts/bench.
# The first run is also the timed apiprobe row (best of three).
progress "seed traces: apiprobe -c against ssisim --profile check at packet versions 4 (three runs), 3 and 2"
best_ms=
for v in 4 3 2; do
  runs=1
  [[ $v == 4 ]] && runs=3
  for r in $(seq "$runs"); do
    start_ssisim --profile check --trace "$out/seed$v.txt"
    t0=$(now_ns)
    set +e
    TOLMA_PACKET_VERSION=$v TOLMA_SSI_SOCKET=$ssisim_port TOLMA_USER_ID=bench \
      timeout 120 "$apiprobe_bin" -c >"$out/apiprobe_v$v.out" 2>&1
    rc=$?
    set -e
    t1=$(now_ns)
    stop_ssisim
    if [[ $v == 4 ]]; then
      ms=$(( (t1 - t0) / 1000000 ))
      if [[ -z $best_ms || $ms -lt $best_ms ]]; then best_ms=$ms; fi
      probe_rc=$rc
    fi
  done
done
