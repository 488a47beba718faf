#!/usr/bin/env bash
# completion_test.sh SOURCE_DIR TLX: the bash completion offers what the
# program's help lists.
set -uo pipefail
source "$1/tlx/tlx.bash-completion"
tlx_binary=$2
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
[ "$status" -eq 0 ] && echo "completion offers every word asked"
exit "$status"
