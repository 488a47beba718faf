# Shared by the backup tests: a network namespace of the test's own, free
# ports, a work folder, the simulated library with its cartridges' data
# and the changer configuration for tlx. Sourced by each test after it set
# `build` (the build folder) and `name`; the test then calls need,
# own_namespace and make_work.
set -euo pipefail

# 77: ctest's skip, for a machine without root or the backup packages
# (scripts/install-deps test installs them).
need() {
  for p in "$@"; do
    [ -x "$p" ] || command -v "$p" >/dev/null 2>&1 || { echo "SKIP: $p is not installed (scripts/install-deps test)"; exit 77; }
  done
  [ "$(id -u)" -eq 0 ] || { echo "SKIP: the backup daemons run as root here"; exit 77; }
}

# Runs the script again in network, mount and host-name namespaces of its
# own: loopback only, and a host name that resolves, from a hosts file of
# the namespace's own (the client library's behaviour on hosts whose name
# does not resolve is tested elsewhere; here the backup software is).
own_namespace() {
  if [ -z "${TOLMA_BACKUP_NS:-}" ]; then
    TOLMA_BACKUP_NS=1 exec unshare -n -m -u bash "$0" "$@"
  fi
  ip link set lo up
  mount --make-rprivate /
  hostname tolma-backup
  hosts=$(mktemp /tmp/tolma-backup-hosts.XXXXXX)
  printf '127.0.0.1 localhost tolma-backup\n::1 localhost ip6-localhost ip6-loopback\n' >"$hosts"
  chmod 644 "$hosts"
  mount --bind "$hosts" /etc/hosts
  rm -f "$hosts"  # the mount keeps it while the namespace lasts
}

# A port nobody listens on (the namespace is the test's own; the kernel
# chooses).
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

start_clock() { t0=$(date +%s.%N); }
say_time() { echo "$name: $1 after $(python3 -c "print(f'{$(date +%s.%N)-$t0:.1f}')") s"; }

# The work folder, removed at the end (its logs shown when the test failed).
make_work() {
  work=$(mktemp -d /tmp/tolma-backup.XXXXXX)
  media=$work/media
  trap cleanup EXIT
}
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

# The library: one panel of 5 cells with the LABELS given in its first ones,
# drives 0,0,10,1 and 0,0,10,2, and a CAP.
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
  # The simulator is the event logger too (the namespace's 50001): the
  # client library's log lines go there, not to the changer's standard
  # error, which the storage daemon reads with its standard output.
  "$build/ssisim/ssisim" --socket "${sim_port:-0}" --event-log "$work/event.log" --ready-file "$work/ready" \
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
