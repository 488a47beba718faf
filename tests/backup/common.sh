# Shared by the backup tests: a network namespace of the test's own, free
# ports, a work folder, the simulated library with its cartridges' data
# and the changer configuration for tlx. Sourced by each test after it set
# `build` (the build folder) and `name`.
set -euo pipefail

# 77: ctest's skip, for a machine without root or the backup packages
# (scripts/install-deps test installs them).
need() {
  for p in "$@"; do
    [ -x "$p" ] || command -v "$p" >/dev/null 2>&1 || { echo "SKIP: $p is not installed (scripts/install-deps test)"; exit 77; }
  done
  [ "$(id -u)" -eq 0 ] || { echo "SKIP: the backup daemons run as root here"; exit 77; }
}

# Runs the script again in a network namespace of its own, loopback only.
own_namespace() {
  if [ -z "${TOLMA_BACKUP_NS:-}" ]; then
    TOLMA_BACKUP_NS=1 exec unshare -n bash "$0" "$@"
  fi
  ip link set lo up
}

# A port nobody listens on (the namespace is the test's own; the kernel
# chooses).
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

start_clock() { t0=$(date +%s.%N); }
say_time() { echo "$name: $1 after $(python3 -c "print(f'{$(date +%s.%N)-$t0:.1f}')") s"; }

work=$(mktemp -d /tmp/tolma-backup.XXXXXX)
media=$work/media
cleanup() {
  local rc=$?
  for p in $(jobs -p); do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ "$rc" -ne 0 ] && [ "$rc" -ne 77 ]; then
    echo "--- $name failed; its logs:"
    for f in "$work"/*.log; do [ -f "$f" ] && { echo "== $f"; tail -n 40 "$f"; }; done
  fi
  rm -rf "$work"
  exit "$rc"
}
trap cleanup EXIT

# The library: three panels' worth is more than a test needs; LABELS are
# put in the first slots of panel 0,0,1 (5 cells), drives 0,0,10,1-2, a CAP.
write_inventory() {
  {
    echo "server state=run"
    echo "drivetype 0 name=QX1"
    echo "media 0 name=DATA1 drives=0"
    echo "acs 0"
    echo "lsm 0,0"
    echo "panel 0,0,1 rows=1 cols=5"
    echo "cap 0,0,0 size=2 priority=1 mode=manual"
    echo "drive 0,0,10,1 type=0"
    echo "drive 0,0,10,2 type=0"
    echo "port 0,0"
    echo "pool 0 low=0 high=100"
    local col=0
    for label in "$@"; do
      echo "volume $label media=0 cell=0,0,1,0,$col"
      col=$((col + 1))
    done
  } >"$work/inventory"
}

sim_pid=
start_sim() {
  rm -f "$work/ready"
  "$build/ssisim/ssisim" --socket "${sim_port:-0}" --no-event-log --ready-file "$work/ready" \
    --inventory "$work/inventory" --state "$work/library.db" --media "$media" >>"$work/ssisim.log" 2>&1 &
  sim_pid=$!
  for _ in $(seq 100); do [ -s "$work/ready" ] && break; sleep 0.05; done
  sim_port=$(sed -n 's/^ssisim: ready on socket \([0-9]*\).*/\1/p' "$work/ready")
  [ -n "$sim_port" ] || { echo "ssisim did not start"; exit 1; }
}
stop_sim() { kill "$sim_pid"; wait "$sim_pid" 2>/dev/null || true; }

write_changer_conf() {
  cat >"$work/changer.conf" <<CONF
socket $sim_port
state $work/changer.state
timeout 60
panel 0,0,1 rows=1 cols=5
drive 0 0,0,10,1 $media/drives/0,0,10,1
drive 1 0,0,10,2 $media/drives/0,0,10,2
CONF
}
