#!/usr/bin/env bash
# unit_test.sh BUILD_DIR
# systemd-analyze verify finds nothing to say about the ssisim unit (with
# ExecStart pointed at the built program, as the installed one is not on this
# machine). Exit status 77 (skipped) where systemd-analyze is missing.
set -euo pipefail
build=$1
command -v systemd-analyze >/dev/null || { echo "systemd-analyze not available"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed "s|^ExecStart=[^ ]*/ssisim |ExecStart=$build/ssisim/ssisim |" "$build/ssisim.service" >"$work/ssisim.service"
grep -q "^ExecStart=$build/ssisim/ssisim " "$work/ssisim.service" || { echo "FAIL: no ExecStart of ssisim"; exit 1; }
for key in Type=simple EnvironmentFile=-/etc/default/ssisim StateDirectory=ssisim DynamicUser=yes \
           ProtectSystem=strict PrivateTmp=yes NoNewPrivileges=yes; do
  grep -qx "$key" "$work/ssisim.service" || { echo "FAIL: the unit lacks $key"; exit 1; }
done
out=$(systemd-analyze verify --man=no "$work/ssisim.service" 2>&1) || { echo "$out"; echo "FAIL: verify failed"; exit 1; }
[ -z "$out" ] || { echo "$out"; echo "FAIL: systemd-analyze verify reports the above"; exit 1; }
echo "ssisim.service verifies"
