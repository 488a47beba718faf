#!/usr/bin/env bash
# exporter_unit_test.sh SOURCE_DIR BUILD_DIR
# The tlx exporter unit, with ExecStart naming the built program, reads its
# settings file and systemd-analyze verify finds nothing to say about it.
# Exit status 77 (skipped) where systemd-analyze is missing.
set -euo pipefail
source=$1 build=$2
command -v systemd-analyze >/dev/null || { echo "systemd-analyze not available"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unit=$work/tlx-exporter.service
sed "s|@TOLMA_INSTALL_PREFIX@/@CMAKE_INSTALL_BINDIR@|$build/tlx|; s|@TOLMA_INSTALL_SYSCONFDIR@|/etc|" \
  "$source/packaging/tlx-exporter.service.in" >"$unit"
! grep -Eq "@[A-Z_]+@" "$unit" || { grep -E "@[A-Z_]+@" "$unit"; echo "FAIL: a placeholder is left"; exit 1; }
for key in "ExecStart=$build/tlx/tlx exporter \$TLX_EXPORTER_OPTIONS" EnvironmentFile=-/etc/default/tlx-exporter \
           DynamicUser=yes ProtectSystem=strict NoNewPrivileges=yes; do
  grep -qxF "$key" "$unit" || { echo "FAIL: the unit lacks $key"; exit 1; }
done
out=$(systemd-analyze verify --man=no "$unit" 2>&1) || { echo "$out"; echo "FAIL: verify failed"; exit 1; }
[ -z "$out" ] || { echo "$out"; echo "FAIL: systemd-analyze verify reports the above"; exit 1; }
echo "tlx-exporter.service verifies"
