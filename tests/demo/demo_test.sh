#!/usr/bin/env bash
# demo_test.sh SOURCE_DIR BUILD_DIR
# scripts/demo on the programs of BUILD_DIR: a pass at every packet version
# with its own results folder, and a failed verdict (exit status 1) when the
# simulator answers otherwise than the prepared test server.
set -uo pipefail
source_dir=$1 build_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
check() {  # check WHAT CONDITION...
  local what=$1
  shift
  if ! "$@"; then
    echo "FAILED: $what"
    failed=1
  fi
}
demo() { timeout 120 "$source_dir/scripts/demo" --build-dir "$build_dir" --out "$work/out" "$@" >"$work/last" 2>&1; }

for v in 4 3 2; do
  demo "$v"
  rc=$?
  check "version $v: exit status $rc, want 0" [ "$rc" -eq 0 ]
  check "version $v: the verdict line" grep -qx "verdict: PASSED (no unexpected difference at packet version $v)" "$work/last"
  for step in 1 2 3 4 5; do
    check "version $v: progress line of step $step" grep -q "^\[$step/5\] " "$work/last"
  done
  [ "$failed" -eq 0 ] || cat "$work/last"
done
# The older versions show exactly the mount acknowledgement's option line.
for v in 3 2; do
  check "version $v: the expected difference" \
    diff <(echo "c_mount: ACK RESPONSE message_options failure.") "$work/out/v$v/differences"
done
check "version 4: no difference" [ ! -s "$work/out/v4/differences" ]
# Every run kept its own folder.
for v in 4 3 2; do
  check "version $v: results kept" grep -q "with version $v packets" "$work/out/v$v/apiprobe.out"
done

# The stateful library does not answer what the check expects.
demo --profile library 4
rc=$?
check "library profile: exit status $rc, want 1" [ "$rc" -eq 1 ]
check "library profile: the failed verdict" grep -q '^verdict: FAILED ([0-9]* unexpected difference' "$work/last"
check "library profile: differences listed" grep -q '^  c_query_server: ' "$work/last"
[ "$failed" -eq 0 ] || cat "$work/last"

# A packet version the demo does not know is a usage error.
demo 5
rc=$?
check "version 5: exit status $rc, want 2" [ "$rc" -eq 2 ]
exit "$failed"
