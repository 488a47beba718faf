#!/usr/bin/env bash
# completion_test.sh SOURCE_DIR TLX SSISIM: the bash completion offers what
# the program's help lists, and the ids a simulator of its own lists.
set -uo pipefail
source "$1/tlx/tlx.bash-completion"
tlx_binary=$2
ssisim=$3
status=0
expect() {  # expect "WORDS TO COMPLETE" "a completion that must be offered"
  read -r -a COMP_WORDS <<<"$1"
  COMP_WORDS[0]=$tlx_binary
  [[ $1 == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  _tlx
  if [[ " ${COMPREPLY[*]} " != *" $2 "* ]]; then
    echo "FAIL: '$1' offers '${COMPREPLY[*]}', not '$2'"
    status=1
  fi
}
expect "tlx " status
expect "tlx mount-" mount-scratch
expect "tlx lock " volume
expect "tlx dismount VOL001 0,0,10,1 --f" --force
expect "tlx volumes --output-format " json-pretty
expect "tlx changer bacula /etc/tolma/changer.conf " listall
expect "tlx changer amanda /etc/tolma/changer.conf -slot " next
expect "tlx vary drive 0,0,10,1 " offline
expect "tlx sim --h" --http
expect "tlx set " scratch
expect "tlx audit panel 0,0,1 --c" --cap

never() {  # never "WORDS TO COMPLETE" "a completion that must not be offered"
  read -r -a COMP_WORDS <<<"$1"
  COMP_WORDS[0]=$tlx_binary
  [[ $1 == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  _tlx
  if [[ " ${COMPREPLY[*]} " == *" $2 "* ]]; then
    echo "FAIL: '$1' offers '$2' (${COMPREPLY[*]})"
    status=1
  fi
}
never "tlx sim --h" "--http)"
never "tlx trace pcap --s" --socket

# The ids of a running server.
dir=$(mktemp -d)
trap 'kill $sim 2>/dev/null; rm -rf "$dir"' EXIT
"$ssisim" --socket 0 --no-event-log --ready-file "$dir/ready" >/dev/null 2>&1 &
sim=$!
for _ in $(seq 50); do [ -s "$dir/ready" ] || sleep 0.1; done
export TOLMA_SSI_SOCKET=$(sed -n 's/^ssisim: ready on socket \([0-9]*\).*/\1/p' "$dir/ready")
expect "tlx mount " VOL001
expect "tlx mount vol001 0,0,10," 0,0,10,1
expect "tlx eject " 0,0,0
expect "tlx eject 0,0,0 VOL" VOL002
expect "tlx lock drive " 0,0,10,2
expect "tlx vary drive " 0,1,10,0
expect "tlx audit lsm 0,0 --cap " 0,1,0
expect "tlx volumes --socket $TOLMA_SSI_SOCKET " SCR001
# With no server: nothing, at once, and nothing printed.
kill $sim
wait $sim 2>/dev/null
started=$SECONDS
out=$( { COMP_WORDS=("$tlx_binary" mount ""); COMP_CWORD=2; _tlx; echo "${COMPREPLY[*]}"; } 2>&1)
if [ -n "$out" ] || [ $((SECONDS - started)) -gt 4 ]; then
  echo "FAIL: with no server, 'tlx mount ' offers or prints '$out' in $((SECONDS - started)) s"
  status=1
fi
[ "$status" -eq 0 ] && echo "completion offers every word asked"
exit "$status"
