#!/usr/bin/env bash
# package_test.sh BUILD_DIR SOURCE_DIR C_COMPILER VERSION [PACKAGE_DIR]
# The Debian packages, built into a scratch directory (or those already in
# PACKAGE_DIR): Debian's split (the shared library under its SONAME, -dev,
# the tools, the simulator, a -dbg package for each that has programs or the
# library), every file that cmake --install puts in place in exactly one
# package, what each package holds and depends on, a CMake package without
# the build's warning flags, a pkg-config file with plain paths and the
# settings file as a conffile. Then all are unpacked there (dpkg -x: nothing
# is installed into the machine) and run from the unpacked tree as an
# administrator and a developer would: ssisim --version, and the C example
# built against the unpacked headers and shared library, answering a query
# of the unpacked simulator.
set -euo pipefail
build=$1 source=$2 cc=$3 version=$4 packages=${5:-}
work=$(mktemp -d)
# shellcheck source=tree_checks.sh
. "$(dirname "$0")/tree_checks.sh"

if [ -z "$packages" ]; then
  packages=$work/out
  cpack -G DEB --config "$build/CPackConfig.cmake" -B "$packages" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack failed"; }
fi
arch=$(dpkg --print-architecture)
deb() { echo "$packages/$1_${version}_$arch.deb"; }
names=(libacsapi0 libacsapi-dev tolma-tools ssisim libacsapi0-dbg tolma-tools-dbg ssisim-dbg)
for name in "${names[@]}"; do
  [ -f "$(deb "$name")" ] || { ls "$packages"; fail "no $(basename "$(deb "$name")")"; }
  [ "$(dpkg-deb -f "$(deb "$name")" Package)" = "$name" ] || fail "$name: package name"
  [ "$(dpkg-deb -f "$(deb "$name")" Version)" = "$version" ] || fail "$name: version"
  [ "$(dpkg-deb -f "$(deb "$name")" Source)" = tolma ] || fail "$name: source package"
  dpkg-deb -c "$(deb "$name")" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | sort >"$work/pkg-$name.files"
done
extra=$(find "$packages" -maxdepth 1 -name "*.*deb" | grep -Fvx -f <(for n in "${names[@]}"; do deb "$n"; done) || true)
[ -z "$extra" ] || fail "packages nobody asked for: $extra"

# Every installed file in one package, and nothing else in them but the
# split debug information.
DESTDIR=$work/installed cmake --install "$build" --prefix /usr >/dev/null
(cd "$work/installed" && find . ! -type d | sed 's|^\./||' | sort) >"$work/installed.files"
cat "$work"/pkg-*.files | grep -v -e '^usr/lib/debug/' -e '^usr/share/doc/' | sort >"$work/packaged.files"
sort "$work/installed.files" | grep -v '^usr/share/doc/' >"$work/installed.sorted"
diff "$work/installed.sorted" "$work/packaged.files" >"$work/split.diff" ||
  { cat "$work/split.diff"; fail "installed files (<) and packaged files (>) differ"; }
dups=$(uniq -d "$work/packaged.files")
[ -z "$dups" ] || fail "files in more than one package: $dups"

# expect PACKAGE REGEX: the package holds a file matching REGEX.
expect() { grep -Eq "^$2\$" "$work/pkg-$1.files" || fail "$1 lacks $2"; }
# only PACKAGE REGEX: every file of the package matches REGEX.
only() {
  local stray
  stray=$(grep -Ev "^($2)\$" "$work/pkg-$1.files" || true)
  [ -z "$stray" ] || fail "$1 holds what belongs elsewhere: $stray"
}
for name in "${names[@]}"; do
  expect "$name" "usr/share/doc/$name/copyright"
  expect "$name" "usr/share/doc/$name/changelog\\.gz"
done
lib='usr/lib/(.*/)?'
only libacsapi0 "${lib}libacsapi\\.so\\.[0-9]+(\\.[0-9]+\\.[0-9]+)?|usr/share/doc/.*"
expect libacsapi-dev "${lib}libacsapi\\.a"
expect libacsapi-dev "${lib}libacsapi\\.so"
expect libacsapi-dev "${lib}pkgconfig/tolma\\.pc"
expect libacsapi-dev "${lib}cmake/tolma/tolmaConfig\\.cmake"
expect libacsapi-dev 'usr/include/tolma/acsapi\.h'
expect libacsapi-dev 'usr/share/man/man3/acsapi\.3\.gz'
only libacsapi-dev "usr/include/tolma/.*|${lib}(lib[a-z_]+\\.(a|so)|pkgconfig/tolma\\.pc|cmake/tolma/.*)|usr/share/(man/man3|doc)/.*"
for p in apiprobe optlx pktlens holdproc tlx; do
  expect tolma-tools "usr/bin/$p"
  expect tolma-tools "usr/share/man/man1/$p\\.1\\.gz"
done
expect tolma-tools 'usr/lib/tolma/tlx-full'
expect tolma-tools 'usr/share/bash-completion/completions/tlx'
expect tolma-tools 'usr/share/(.*/)?wireshark/.*\.lua'
if [ -d "$source/docs/schema" ]; then
  expect tolma-tools 'usr/share/tolma/schema/tlx-volumes\.schema\.json'
  expect tolma-tools 'usr/share/doc/tolma-tools/tlx\.md'
  expect tolma-tools 'usr/share/doc/tolma-tools/exporter\.md'
fi
expect tolma-tools 'usr/lib/systemd/system/tlx-exporter\.service'
expect tolma-tools 'etc/default/tlx-exporter'
expect ssisim 'usr/bin/ssisim'
for guide in ssisim ssisim-http inventory; do expect ssisim "usr/share/doc/ssisim/$guide\\.md"; done
expect tolma-tools 'usr/share/doc/tolma-tools/traces\.md'
expect tolma-tools 'usr/share/doc/tolma-tools/backup-software\.md'
expect libacsapi-dev 'usr/share/doc/libacsapi-dev/responses\.md'
expect ssisim 'usr/share/man/man1/ssisim\.1\.gz'
expect ssisim 'usr/share/man/man5/ssisim-inventory\.5\.gz'
expect ssisim 'usr/lib/systemd/system/ssisim\.service'
expect ssisim 'etc/default/ssisim'
for name in libacsapi0 tolma-tools ssisim; do
  expect "$name-dbg" 'usr/lib/debug/\.build-id/[0-9a-f]{2}/[0-9a-f]+\.debug'
  only "$name-dbg" 'usr/lib/debug/\.build-id/.*|usr/share/doc/.*'
  [ "$(dpkg-deb -f "$(deb "$name-dbg")" Depends)" = "$name (= $version)" ] || fail "$name-dbg: Depends"
done
if grep -Eq '^usr/include/tolma/(cl_ipc|cl_qm|acs_requests)\.h$' "$work/pkg-libacsapi-dev.files"; then
  fail "the package holds internal headers"
fi
[ "$(dpkg-deb -f "$(deb libacsapi-dev)" Depends)" = "libacsapi0 (= $version)" ] || fail "libacsapi-dev: Depends"
for name in tolma-tools ssisim; do
  dpkg-deb -f "$(deb "$name")" Depends | grep -q libacsapi && fail "$name depends on the shared library it does not link"
done

root=$work/root
for name in "${names[@]}"; do dpkg -x "$(deb "$name")" "$root"; done
for name in "${names[@]}"; do dpkg-deb -e "$(deb "$name")" "$work/control-$name"; done

# The library's package is named after its SONAME, and says so in shlibs;
# only it brings the linker cache's trigger.
so=$(find "$root" -name 'libacsapi.so.*.*.*' -print -quit)
soname=$(readelf -d "$so" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')
[ "$soname" = "libacsapi.so.${version%%.*}" ] || fail "SONAME $soname"
[ "${soname/.so./}" = libacsapi0 ] || fail "SONAME $soname, package libacsapi0"
[ "$(cat "$work/control-libacsapi0/shlibs")" = "libacsapi ${version%%.*} libacsapi0 (>= $version)" ] ||
  fail "shlibs: $(cat "$work/control-libacsapi0/shlibs")"
[ "$(cat "$work/control-libacsapi0/triggers")" = "activate-noawait ldconfig" ] || fail "the library's trigger"
for name in "${names[@]}"; do
  [ "$name" = libacsapi0 ] || [ ! -e "$work/control-$name/triggers" ] || fail "$name has a trigger"
done
[ "$(cat "$work/control-ssisim/conffiles")" = /etc/default/ssisim ] || fail "ssisim: conffiles"
[ "$(cat "$work/control-tolma-tools/conffiles")" = /etc/default/tlx-exporter ] || fail "tolma-tools: conffiles"

# What an application's build gets: plain paths, no flags of this build.
pc=$(find "$root" -name tolma.pc -print -quit)
grep -qx 'prefix=/usr' "$pc" || fail "tolma.pc: $(grep prefix= "$pc")"
[ "$(dirname "$pc")" = "$(dirname "$so")/pkgconfig" ] || fail "tolma.pc is not beside the library"
cmakedir=$(dirname "$(find "$root" -name tolmaConfig.cmake -print -quit)")
[ -z "$(find "$cmakedir" -name '*-debug.cmake')" ] || [ "$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt")" = Debug ] ||
  fail "a debug configuration file in the CMake package of a release build"
if grep -q -e tolma_warnings -e Werror -e Wall "$cmakedir"/*.cmake; then
  fail "the CMake package carries the build's warning flags"
fi

grep -q '^ExecStart=/usr/bin/ssisim ' "$root/usr/lib/systemd/system/ssisim.service" ||
  fail "the packaged unit does not start /usr/bin/ssisim"
grep -qx 'EnvironmentFile=-/etc/default/ssisim' "$root/usr/lib/systemd/system/ssisim.service" ||
  fail "the packaged unit does not read /etc/default/ssisim"
grep -q '^ExecStart=/usr/bin/tlx exporter ' "$root/usr/lib/systemd/system/tlx-exporter.service" ||
  fail "the packaged exporter unit does not start /usr/bin/tlx exporter"

check_versions "$root/usr/bin" "$version"
check_tlx_full "$root/usr/bin"
libdir=$(dirname "$so")
# The unpacked tree is not at /usr: pkg-config is told where it is.
# shellcheck disable=SC2046
$cc -std=c99 -Wall -Wextra -Werror "$source/examples/drive_report_c/main.c" \
  $(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --define-variable=prefix="$root/usr" --cflags --libs tolma) \
  -o "$work/drive_report_c"

check_drive_report "$root/usr/bin" "$libdir" "$work/drive_report_c"
echo "packages ${names[*]}: split, contents and control files checked, unpacked programs and C example run"
