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
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill -TERM "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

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

# Versions of the programs that have --version.
for p in ssisim tlx; do
  got=$("$prefix/bin/$p" --version)
  [ "$got" = "$p $version" ] || fail "$p --version printed '$got', not '$p $version'"
done

"$prefix/bin/ssisim" --socket 0 --no-event-log --ready-file "$work/ready" >"$work/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 1 100); do
  [ -s "$work/ready" ] && break
  sleep 0.1
done
[ -s "$work/ready" ] || { cat "$work/sim.out"; fail "ssisim did not get ready"; }
port=$(awk '{print $NF}' "$work/ready")

# The built-in library has VOL004 in drive 0,0,10,0.
want="drive   0, 0,10, 0: STATE_ONLINE STATUS_DRIVE_IN_USE VOL004"
for app in cxx_cmake/drive_report c_cmake/drive_report_c c_pc cxx_pc; do
  got=$(TOLMA_SSI_SOCKET=$port LD_LIBRARY_PATH=$libdir timeout 60 "$work/$app" 0 0 10 0) || true
  [ "$got" = "$want" ] || fail "$app printed '$got', not '$want'"
  # A drive the library does not have is a failure; an argument that is no
  # number is a bad call.
  rc=0
  TOLMA_SSI_SOCKET=$port LD_LIBRARY_PATH=$libdir timeout 60 "$work/$app" 0 0 10 99 >/dev/null || rc=$?
  [ "$rc" -eq 1 ] || fail "$app on a drive not in the library: exit status $rc, not 1"
  for bad in "x 0 10 0" "0 0 10 1x" "0 -1 10 0" "0 0 10 128" "0 0 10"; do
    rc=0
    # shellcheck disable=SC2086
    LD_LIBRARY_PATH=$libdir "$work/$app" $bad >/dev/null 2>&1 || rc=$?
    [ "$rc" -eq 2 ] || fail "$app $bad: exit status $rc, not 2"
  done
done
echo "installed package: headers, exported symbols, versions and four example builds checked"
