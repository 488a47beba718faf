#!/usr/bin/env bash
# lintian_test.sh PACKAGE_DIR
# lintian on every package of PACKAGE_DIR (*.deb) reports no error and no
# warning, and none of the notes about hardening or unstripped static
# libraries that a package of a release build must not earn. Exit status 77
# (skipped) where lintian is not installed.
set -euo pipefail
dir=$1
command -v lintian >/dev/null || { echo "lintian not available"; exit 77; }
shopt -s nullglob
debs=("$dir"/*.deb)
[ ${#debs[@]} -gt 0 ] || { echo "FAIL: no packages in $dir"; exit 1; }
# --display-info shows the notes too; lintian's own exit status counts errors
# only.
out=$(lintian --display-info --pedantic "${debs[@]}" 2>&1 | grep -v '^running with root privileges' || true)
[ -z "$out" ] || echo "$out"
if grep -E '^(E|W): |^[A-Z]: [^ ]+: (hardening-|unstripped-static-library)' <<<"$out" >/dev/null; then
  echo "FAIL: lintian reports the errors, warnings or notes above"
  exit 1
fi
if grep -E '^[A-Z]: ' <<<"$out" | grep -qv '^[EWIPXOC]: '; then
  echo "FAIL: lintian says something unexpected"
  exit 1
fi
echo "lintian: ${#debs[@]} packages, no errors or warnings"
