#!/usr/bin/env bash
# installed_paths_test.sh BUILD_DIR
# Every file under /usr/share that a built man page names (a guide, the
# schemas, the completion) is there once the build is installed with the
# prefix /usr, as the packages install it.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
DESTDIR=$work cmake --install "$build" --prefix /usr >/dev/null
status=0 count=0
for page in "$build"/man/*.[1-9]; do
  # In the roff text "\&" guards a dot, and a path ends at the font change
  # after it (\fR), a blank or punctuation.
  for path in $(sed 's/\\&//g' "$page" | grep -o '/usr/share/[A-Za-z0-9_.+/-]*' | sed 's/[.]*$//' | sort -u); do
    count=$((count + 1))
    if [ ! -e "$work$path" ]; then
      echo "FAIL: $(basename "$page") names $path, which is not installed"
      status=1
    fi
  done
done
[ "$count" -gt 0 ] || { echo "FAIL: no man page names an installed file"; exit 1; }
[ "$status" -eq 0 ] && echo "the $count paths the man pages name are installed"
exit "$status"
