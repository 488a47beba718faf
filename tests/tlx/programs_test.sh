#!/usr/bin/env bash
# programs_test.sh TLX: tlx and tlx-full, the program it runs for the
# subcommands that need libpcap or the HTTP library (trace, sim, exporter).
#   - tlx neither links nor loads those libraries, and a call of its own
#     does not run tlx-full; tlx-full has them;
#   - for those subcommands tlx hands over its command line unchanged:
#     their help, their errors and their exit statuses are tlx-full's;
#   - tlx exporter, which prints no report, offers no --output-format; the
#     other subcommands keep it;
#   - a tlx without its tlx-full says so and ends with exit status 2.
set -uo pipefail
tlx=$1
status=0
fail() { echo "FAIL: $*"; status=1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

heavy='libpcap|libcpp-httplib|libssl|libcrypto'
# Which shared objects a run of tlx loads, by the dynamic loader's own
# account (dlopen included); which programs it runs, by the same account.
loaded() { LD_DEBUG=libs LD_DEBUG_OUTPUT=$work/ld "$@" >/dev/null 2>&1; cat "$work"/ld.* 2>/dev/null; rm -f "$work"/ld.*; }

readelf -d "$tlx" | grep NEEDED >"$work/needed" || fail "readelf -d $tlx"
if grep -Eq "$heavy" "$work/needed"; then fail "tlx links $(grep -E "$heavy" "$work/needed")"; fi

for args in "--version" "volumes --help" "changer --help" "--output-format json ping --socket 1 --timeout 0.01"; do
  # shellcheck disable=SC2086
  got=$(loaded "$tlx" $args)
  if grep -Eq "$heavy" <<<"$got"; then fail "tlx $args loads $(grep -Eo "$heavy" <<<"$got" | sort -u | tr '\n' ' ')"; fi
  if grep -q 'tlx-full' <<<"$got"; then fail "tlx $args runs tlx-full"; fi
done
for args in "trace --help" "sim --help" "exporter --help"; do
  # shellcheck disable=SC2086
  got=$(loaded "$tlx" $args)
  grep -Eq 'libpcap' <<<"$got" || fail "tlx $args did not run the program with the capture library"
done

# The hand-over: what tlx prints and returns for these subcommands.
expect() {  # expect STATUS PATTERN ARGS...: the exit status, and a line of stdout+stderr
  local want=$1 pattern=$2 got rc=0
  shift 2
  got=$("$tlx" "$@" 2>&1) || rc=$?
  [ "$rc" -eq "$want" ] || fail "tlx $*: exit status $rc, not $want"
  grep -Eq -- "$pattern" <<<"$got" || fail "tlx $*: no line matching '$pattern' in: $got"
}
expect 0 '^  --ssi-address ' trace pcap --help
expect 0 '^  --ssi-address ' --help trace pcap
expect 0 '^  --http PORT ' sim --help
expect 0 '^  --timeout SECONDS ' sim status --help
expect 0 '^  --listen ADDRESS:PORT ' exporter --help
expect 2 '^  pcap ' trace
expect 2 'A subcommand is required' sim
expect 2 'cannot read trace' trace summary "$work/none"
expect 2 'bad not in' --output-format bad trace summary "$work/none"
expect 2 '^tlx: --listen wants ADDRESS:PORT' exporter --listen nowhere
expect 2 '^tlx: --interval wants seconds' exporter --interval 0

# --output-format: not for the exporter, still for the others.
"$tlx" exporter --help | grep -q -- '--output-format' && fail "tlx exporter --help offers --output-format"
for sub in "drives" "trace summary" "sim status" "changer bacula"; do
  # shellcheck disable=SC2086
  "$tlx" $sub --help | grep -q -- '--output-format' || fail "tlx $sub --help lacks --output-format"
done

# A tlx whose tlx-full is missing.
cp "$tlx" "$work/tlx"
rc=0
got=$("$work/tlx" sim status 2>&1) || rc=$?
[ "$rc" -eq 2 ] || fail "tlx without tlx-full: exit status $rc, not 2"
grep -q "^tlx: cannot run .*tlx-full: No such file or directory" <<<"$got" || fail "tlx without tlx-full printed: $got"
"$work/tlx" --version >/dev/null || fail "tlx without tlx-full does not run its own subcommands"
exit $status
