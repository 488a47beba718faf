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
# shellcheck source=tree_checks.sh
. "$(dirname "$0")/tree_checks.sh"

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
  expect "usr/share/man/man1/$p\\.1\\.gz"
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
if [ -d "$source/docs/schema" ]; then
  expect 'usr/share/tolma/schema/tlx-volumes\.schema\.json'
  expect 'usr/share/doc/tolma/tlx\.md'
fi
if [ -d "$source/wireshark" ] && grep -rqs 'install(' "$source/wireshark" "$source/cmake/Install.cmake"; then
  expect 'usr/share/(.*/)?wireshark/.*\.lua'
fi

root=$work/root
dpkg -x "$deb" "$root"
check_versions "$root/usr/bin" "$version"

grep -q '^ExecStart=/usr/bin/ssisim ' "$root/usr/lib/systemd/system/ssisim.service" ||
  fail "the packaged unit does not start /usr/bin/ssisim"

pcdir=$(dirname "$(find "$root" -name tolma.pc -print -quit)")
libdir=$(dirname "$(find "$root" -name libacsapi.so -print -quit)")
# shellcheck disable=SC2046
$cc -std=c99 -Wall -Wextra -Werror "$source/examples/drive_report_c/main.c" \
  $(PKG_CONFIG_PATH=$pcdir pkg-config --cflags --libs tolma) -o "$work/drive_report_c"

check_drive_report "$root/usr/bin" "$libdir" "$work/drive_report_c"
echo "package $(basename "$deb"): contents checked, unpacked programs and C example run"
