#!/usr/bin/env bash
# package_test.sh BUILD_DIR SOURCE_DIR C_COMPILER VERSION
# Builds the Debian package into a scratch directory, checks its contents,
# unpacks it there (dpkg -x: nothing is installed into the machine), and runs
# from the unpacked tree what an administrator and a developer would:
# ssisim --version, and the C example built against the unpacked headers and
# shared library, answering a query of the unpacked simulator.
set -euo pipefail
build=$1 source=$2 cc=$3 version=$4
work=$(mktemp -d)
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill -TERM "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(find "$work/out" -maxdepth 1 -name "tolma_${version}_*.deb" -print -quit)
[ -n "$deb" ] || { cat "$work/cpack.log"; fail "no tolma_${version}_*.deb"; }
[ "$(dpkg-deb -f "$deb" Package)" = tolma ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version $(dpkg-deb -f "$deb" Version)"

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./||' >"$work/contents"
expect() { grep -Eq "^$1\$" "$work/contents" || fail "the package lacks $1"; }
for p in apiprobe optlx pktlens holdproc ssisim tlx; do
  expect "usr/bin/$p"
  if [ "$p" != tlx ] || [ -e "$source/docs/man/tlx.1.scd" ]; then
    expect "usr/share/man/man1/$p\\.1\\.gz"
  fi
done
expect 'usr/lib/(.*/)?libacsapi\.so\.[0-9]+\.[0-9]+\.[0-9]+'
expect 'usr/lib/(.*/)?libacsapi\.a'
expect 'usr/lib/(.*/)?pkgconfig/tolma\.pc'
expect 'usr/lib/(.*/)?cmake/tolma/tolmaConfig\.cmake'
expect 'usr/include/tolma/acsapi\.h'
expect 'usr/share/man/man3/acsapi\.3\.gz'
expect 'usr/share/man/man5/ssisim-inventory\.5\.gz'
expect 'usr/lib/systemd/system/ssisim\.service'
expect 'usr/share/doc/tolma/copyright'
if grep -Eq '^usr/include/tolma/(cl_ipc|cl_qm|acs_requests)\.h$' "$work/contents"; then
  fail "the package holds internal headers"
fi
# Parts that other folders install once they exist.
if grep -rqs 'bash-completion' "$source/tlx/CMakeLists.txt" "$source/cmake"; then
  expect 'usr/share/bash-completion/completions/tlx'
fi
if [ -d "$source/wireshark" ] && grep -rqs 'install(' "$source/wireshark" "$source/cmake/Install.cmake"; then
  grep -q 'wireshark' "$work/contents" || fail "the package lacks the Wireshark dissector"
fi

root=$work/root
dpkg -x "$deb" "$root"
got=$("$root/usr/bin/ssisim" --version)
[ "$got" = "ssisim $version" ] || fail "unpacked ssisim --version printed '$got'"
got=$("$root/usr/bin/tlx" --version)
[ "$got" = "tlx $version" ] || fail "unpacked tlx --version printed '$got'"

grep -q '^ExecStart=/usr/bin/ssisim ' "$root/usr/lib/systemd/system/ssisim.service" ||
  fail "the packaged unit does not start /usr/bin/ssisim"

pcdir=$(dirname "$(find "$root" -name tolma.pc -print -quit)")
libdir=$(dirname "$(find "$root" -name libacsapi.so -print -quit)")
# shellcheck disable=SC2046
$cc -std=c99 -Wall -Wextra -Werror "$source/examples/drive_report_c/main.c" \
  $(PKG_CONFIG_PATH=$pcdir pkg-config --cflags --libs tolma) -o "$work/drive_report_c"

"$root/usr/bin/ssisim" --socket 0 --no-event-log --ready-file "$work/ready" >"$work/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 1 100); do
  [ -s "$work/ready" ] && break
  sleep 0.1
done
[ -s "$work/ready" ] || { cat "$work/sim.out"; fail "unpacked ssisim did not get ready"; }
port=$(awk '{print $NF}' "$work/ready")
want="drive   0, 0,10, 0: STATE_ONLINE STATUS_DRIVE_IN_USE VOL004"
got=$(TOLMA_SSI_SOCKET=$port LD_LIBRARY_PATH=$libdir timeout 60 "$work/drive_report_c" 0 0 10 0) || true
[ "$got" = "$want" ] || fail "the C example printed '$got', not '$want'"
echo "package $(basename "$deb"): contents checked, unpacked programs and C example run"
