#!/usr/bin/env bash
# ssisim-inventory.5.sh FILE: the page's example inventory is one the
# simulator starts from, and whose library tlx reports.
set -euo pipefail
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
ssisim --inventory "$1" --socket 0 --no-event-log --ready-file "$dir/ready" >/dev/null &
sim=$!
for _ in $(seq 50); do [ -s "$dir/ready" ] && break; kill -0 "$sim" 2>/dev/null || break; sleep 0.1; done
[ -s "$dir/ready" ] || { wait "$sim" || true; echo "ssisim did not start from the example" >&2; exit 1; }
TOLMA_SSI_SOCKET=$(sed -n 's/^ssisim: ready on socket \([0-9]*\).*/\1/p' "$dir/ready") tlx status >/dev/null
kill -TERM "$sim"
wait "$sim"
