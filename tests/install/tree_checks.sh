# Shared by the install and package tests, sourced after `work` (a scratch
# folder) is set: the scratch folder's clean-up, failure messages, the
# --version lines, and one query of a simulator started from an installed
# tree, answered to the example applications.
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill -TERM "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

# check_versions BINDIR VERSION: ssisim and tlx print "NAME VERSION".
check_versions() {
  local p got
  for p in ssisim tlx; do
    got=$("$1/$p" --version)
    [ "$got" = "$p $2" ] || fail "$1/$p --version printed '$got', not '$p $2'"
  done
}

# check_tlx_full BINDIR: the tlx there runs the tlx-full of its own tree for
# the subcommands that need libpcap or the HTTP library, and loads neither
# library for the others.
check_tlx_full() {
  local got
  got=$("$1/tlx" trace pcap --help) || fail "$1/tlx trace pcap --help failed"
  grep -q -- '--ssi-address' <<<"$got" || fail "$1/tlx trace pcap --help printed: $got"
  got=$("$1/tlx" exporter --help) || fail "$1/tlx exporter --help failed"
  grep -q -- '--listen' <<<"$got" || fail "$1/tlx exporter --help printed: $got"
  got=$(LD_DEBUG=libs "$1/tlx" --version 2>&1 >/dev/null)
  if grep -Eq 'libpcap|libcpp-httplib|tlx-full' <<<"$got"; then fail "$1/tlx --version loads the capture or HTTP library"; fi
}

# check_drive_report BINDIR LIBDIR APP...: starts BINDIR/ssisim on a free
# port; every APP must report the built-in library's drive 0,0,10,0 (VOL004),
# end with exit status 1 for a drive the library does not have, and with 2
# for an argument that is no number from 0 to 127 or a missing one.
check_drive_report() {
  local bindir=$1 libdir=$2 app got port rc bad
  shift 2
  "$bindir/ssisim" --socket 0 --no-event-log --ready-file "$work/ready" >"$work/sim.out" 2>&1 &
  sim_pid=$!
  for _ in $(seq 1 100); do
    [ -s "$work/ready" ] && break
    sleep 0.1
  done
  [ -s "$work/ready" ] || { cat "$work/sim.out"; fail "$bindir/ssisim did not get ready"; }
  port=$(sed -n 's/^ssisim: ready on socket \([0-9]*\).*/\1/p' "$work/ready")
  local want="drive   0, 0,10, 0: STATE_ONLINE STATUS_DRIVE_IN_USE VOL004"
  for app in "$@"; do
    got=$(TOLMA_SSI_SOCKET=$port LD_LIBRARY_PATH=$libdir timeout 60 "$app" 0 0 10 0) || true
    [ "$got" = "$want" ] || fail "$(basename "$app") printed '$got', not '$want'"
    rc=0
    TOLMA_SSI_SOCKET=$port LD_LIBRARY_PATH=$libdir timeout 60 "$app" 0 0 10 99 >/dev/null || rc=$?
    [ "$rc" -eq 1 ] || fail "$(basename "$app") on a drive not in the library: exit status $rc, not 1"
    for bad in "x 0 10 0" "0 0 10 1x" "0 -1 10 0" "0 0 10 128" "0 0 10"; do
      rc=0
      # shellcheck disable=SC2086
      LD_LIBRARY_PATH=$libdir "$app" $bad >/dev/null 2>&1 || rc=$?
      [ "$rc" -eq 2 ] || fail "$(basename "$app") $bad: exit status $rc, not 2"
    done
  done
}
