#!/usr/bin/env bash
# install_test.sh BUILD_DIR SOURCE_DIR CXX_COMPILER C_COMPILER FLAGS VERSION
# Installs the toolkit into a scratch prefix and checks what a server's
# administrator and an application's developer get there: only the public
# headers, each compiling on its own as C99 and C++; a shared library that
# exports exactly the functions those headers mark; the C and C++ examples
# built with find_package(tolma) and with pkg-config, each answering a query
# against the installed simulator; --version of ssisim and tlx.
set -euo pipefail
build=$1 source=$2 cxx=$3 cc=$4 flags=$5 version=$6
work=$(mktemp -d)
# shellcheck source=tree_checks.sh
. "$(dirname "$0")/tree_checks.sh"

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name libacsapi.so -print -quit)")
[ -d "$libdir" ] || fail "no libacsapi.so installed"

# Headers: the public ones only, each self-contained in both languages.
for internal in cl_ipc.h cl_qm.h cl_el.h dv_api.h ml_log.h csi_header.h acs_requests.h acs_responses_v2v3.h; do
  [ ! -e "$prefix/include/tolma/$internal" ] || fail "internal header $internal is installed"
done
for h in "$prefix"/include/tolma/*.h; do
  echo "#include <$(basename "$h")>" >"$work/one.c"
  $cc -std=c99 -Wall -Wextra -Wpedantic -Werror -fsyntax-only -I"$prefix/include/tolma" "$work/one.c" ||
    fail "$(basename "$h") does not compile as C99 on its own"
  $cxx -std=c++20 -Wall -Wextra -Wpedantic -Werror -fsyntax-only -x c++ -I"$prefix/include/tolma" "$work/one.c" ||
    fail "$(basename "$h") does not compile as C++ on its own"
done

# The shared library: its SONAME, and exactly the marked functions exported.
soname=$(readelf -d "$libdir/libacsapi.so" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')
[ "$soname" = "libacsapi.so.${version%%.*}" ] || fail "SONAME is '$soname'"
sed -n 's/^TOLMA_API [^(]*[ *]\([a-z_0-9]*\)(.*/\1/p' "$prefix"/include/tolma/*.h | sort >"$work/declared"
nm -D --defined-only "$libdir/libacsapi.so" | awk '{print $3}' | sort >"$work/exported"
[ "$(wc -l <"$work/declared")" -gt 50 ] || fail "too few TOLMA_API declarations found"
diff "$work/declared" "$work/exported" >"$work/symbols.diff" ||
  { cat "$work/symbols.diff"; fail "exported symbols (>) differ from the public API (<)"; }

# The examples, with find_package and with pkg-config.
cmake -S "$source/examples/drive_report" -B "$work/cxx_cmake" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$work/cxx_cmake" >/dev/null
cmake -S "$source/examples/drive_report_c" -B "$work/c_cmake" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="-Wall -Wextra -Werror $flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$work/c_cmake" >/dev/null
export PKG_CONFIG_PATH=$libdir/pkgconfig
pc=$(pkg-config --cflags --libs tolma)
# shellcheck disable=SC2086
$cc -std=c99 -Wall -Wextra -Werror $flags "$source/examples/drive_report_c/main.c" $pc -o "$work/c_pc"
# shellcheck disable=SC2086
$cxx -std=c++20 -Wall -Wextra -Werror $flags "$source/examples/drive_report/main.cpp" $pc -o "$work/cxx_pc"
[ "$(pkg-config --modversion tolma)" = "$version" ] || fail "tolma.pc version $(pkg-config --modversion tolma)"

grep -q "^ExecStart=$prefix/bin/ssisim " "$prefix/lib/systemd/system/ssisim.service" ||
  fail "the installed unit does not start $prefix/bin/ssisim"
# The settings file beside the prefix, where the unit reads it; tolma.pc
# names the prefix it was installed for.
[ -f "$prefix/etc/default/ssisim" ] || fail "no $prefix/etc/default/ssisim"
grep -qx "EnvironmentFile=-$prefix/etc/default/ssisim" "$prefix/lib/systemd/system/ssisim.service" ||
  fail "the installed unit does not read $prefix/etc/default/ssisim"
grep -qx "prefix=$prefix" "$libdir/pkgconfig/tolma.pc" || fail "tolma.pc: $(grep prefix= "$libdir/pkgconfig/tolma.pc")"
# A second install keeps an administrator's settings.
echo 'SSISIM_OPTIONS="--threads 2"' >"$prefix/etc/default/ssisim"
cmake --install "$build" --prefix "$prefix" >/dev/null
grep -qx 'SSISIM_OPTIONS="--threads 2"' "$prefix/etc/default/ssisim" || fail "a new install replaced the settings"

check_versions "$prefix/bin" "$version"
check_tlx_full "$prefix/bin"
check_drive_report "$prefix/bin" "$libdir" "$work/cxx_cmake/drive_report" "$work/c_cmake/drive_report_c" \
  "$work/c_pc" "$work/cxx_pc"
echo "installed package: headers, exported symbols, versions and four example builds checked"
