#!/usr/bin/env bash
# unit_test.sh SOURCE_DIR BUILD_DIR
# The ssisim unit, with ExecStart naming the built program, carries the
# service settings it is meant to and systemd-analyze verify finds nothing
# to say about it. Exit status 77 (skipped) where systemd-analyze is missing.
set -euo pipefail
source=$1 build=$2
command -v systemd-analyze >/dev/null || { echo "systemd-analyze not available"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed "s|@TOLMA_INSTALL_PREFIX@/@CMAKE_INSTALL_BINDIR@|$build/ssisim|; s|@TOLMA_INSTALL_SYSCONFDIR@|/etc|" \
  "$source/packaging/ssisim.service.in" >"$work/ssisim.service"
! grep -Eq "@[A-Z_]+@" "$work/ssisim.service" || { grep -E "@[A-Z_]+@" "$work/ssisim.service"; echo "FAIL: a placeholder is left"; exit 1; }
for key in "ExecStart=$build/ssisim/ssisim --state %S/ssisim/library.db --ready-file %t/ssisim/ready \$SSISIM_OPTIONS" \
           Type=notify EnvironmentFile=-/etc/default/ssisim StateDirectory=ssisim RuntimeDirectory=ssisim \
           DynamicUser=yes ProtectSystem=strict PrivateTmp=yes NoNewPrivileges=yes; do
  grep -qxF "$key" "$work/ssisim.service" || { echo "FAIL: the unit lacks $key"; exit 1; }
done
out=$(systemd-analyze verify --man=no "$work/ssisim.service" 2>&1) || { echo "$out"; echo "FAIL: verify failed"; exit 1; }
[ -z "$out" ] || { echo "$out"; echo "FAIL: systemd-analyze verify reports the above"; exit 1; }
echo "ssisim.service verifies"
