#!/usr/bin/env bash
# install_test.sh BUILD_DIR SOURCE_DIR CXX_COMPILER CXX_FLAGS
set -euo pipefail
build=$1 source=$2 cxx=$3 flags=$4
work=$(mktemp -d)
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill -TERM "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
cmake -S "$source/examples/drive_report" -B "$work/app" -DCMAKE_PREFIX_PATH="$work/prefix" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$work/app" >/dev/null

"$work/prefix/bin/ssisim" --socket 0 --no-event-log --ready-file "$work/ready" >"$work/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 1 100); do
  [ -s "$work/ready" ] && break
  sleep 0.1
done
[ -s "$work/ready" ] || { echo "ssisim did not get ready:"; cat "$work/sim.out"; exit 1; }
port=$(awk '{print $NF}' "$work/ready")

# The built-in library has VOL004 in drive 0,0,10,0.
got=$(TOLMA_SSI_SOCKET=$port timeout 60 "$work/app/drive_report" 0 0 10 0)
want="drive   0, 0,10, 0: STATE_ONLINE STATUS_DRIVE_IN_USE VOL004"
if [ "$got" != "$want" ]; then
  echo "got:  $got"
  echo "want: $want"
  exit 1
fi
echo "installed package: application built and answered: $got"
