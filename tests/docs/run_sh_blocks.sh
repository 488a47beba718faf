#!/usr/bin/env bash
# run_sh_blocks.sh SOURCE_DIR BUILD_DIR DOCUMENT...
#
# Runs every ```sh block of the given Markdown documents as written, each in
# a bash of its own with errexit set, from a view of the repository root
# whose build/ci is BUILD_DIR (so the blocks run the programs of the build
# under test). A block passes when it ends with status 0 within BLOCK_SECONDS
# (default 60) and leaves no process of its own running; when a block is
# followed directly by an ```output block, its standard output must also be
# exactly that text. ```text and ```console blocks are never run.
set -uo pipefail
source_dir=$(cd "$1" && pwd)
build_dir=$(cd "$2" && pwd)
shift 2
limit=${BLOCK_SECONDS:-60}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The repository as the blocks see it: every top-level entry of the source
# tree, and build/ci pointing at the build under test.
root=$work/root
mkdir -p "$root/build"
for entry in "$source_dir"/* "$source_dir"/.[!.]*; do
  [ -e "$entry" ] || continue
  [ "$(basename "$entry")" = build ] && continue
  ln -s "$entry" "$root/"
done
ln -s "$build_dir" "$root/build/ci"

# The processes of process group $1, one id a line.
group_members() {
  local stat line pgrp
  for stat in /proc/[0-9]*/stat; do
    line=$(cat "$stat" 2>/dev/null) || continue
    # state, parent and group follow the command name, which may hold blanks
    read -r _ _ pgrp _ <<<"${line##*) }"
    [ "$pgrp" = "$1" ] && echo "${line%% *}"
  done
}

# Splits document $2 into block files, numbering on from $1: for block n,
# $work/blocks/n.sh, its place in n.where ("FILE:LINE"), and the expected
# output in n.out when an ```output block follows it. Prints the last number.
extract() {
  awk -v dir="$work/blocks" -v file="$2" -v n="$1" '
    function fence(kind) { return match($0, "^[ \t]*```" kind "[ \t]*$") }
    function open_block(path) { out = path; printf "" > out; indent = index($0, "`") - 1 }
    state == "" {
      if (fence("sh")) {
        n++; open_block(dir "/" n ".sh"); state = "sh"
        print file ":" NR > (dir "/" n ".where"); close(dir "/" n ".where")
      } else if (fence("output") && after_sh) {
        open_block(dir "/" n ".out"); state = "output"
      } else if ($0 ~ /^[ \t]*```/) {
        state = "other"
      }
      if ($0 !~ /^[ \t]*$/) after_sh = 0
      next
    }
    fence("") {
      after_sh = state == "sh"
      if (out != "") close(out)
      out = ""; state = ""; next
    }
    state == "sh" || state == "output" { print substr($0, indent + 1) > out }
    END { print n }' "$2"
}

mkdir -p "$work/blocks"
count=0
for doc in "$@"; do
  count=$(cd "$source_dir" && extract "$count" "$doc")
done

failures=0
for ((n = 1; n <= count; n++)); do
  block=$work/blocks/$n.sh
  where=$(cat "$work/blocks/$n.where")
  first=$(grep -m1 -v '^[[:space:]]*$' "$block" || true)
  out=$work/run.out err=$work/run.err
  (cd "$root" && exec setsid timeout -k 5 "$limit" bash -e "$block" >"$out" 2>"$err" </dev/null) &
  pid=$!
  wait "$pid"
  rc=$?
  problem=
  if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
    problem="did not end within $limit s"
  elif [ "$rc" -ne 0 ]; then
    problem="ended with exit status $rc"
  fi
  left=$(group_members "$pid" | tr '\n' ' ')
  if [ -n "$left" ]; then
    kill -KILL -- "-$pid" 2>/dev/null
    [ -n "$problem" ] || problem="left processes running ($left)"
  fi
  if [ -z "$problem" ] && [ -f "$work/blocks/$n.out" ] && ! cmp -s "$work/blocks/$n.out" "$out"; then
    problem="printed other output than the output block after it"
    diff -u --label documented --label printed "$work/blocks/$n.out" "$out" >"$work/run.diff"
  fi
  if [ -n "$problem" ]; then
    failures=$((failures + 1))
    echo "FAILED: $where, the block beginning \"$first\", $problem"
    if [ -s "$work/run.diff" ]; then
      sed 's/^/    /' "$work/run.diff"
    else
      echo "  standard output (last 20 lines):"; tail -n 20 "$out" | sed 's/^/    /'
    fi
    echo "  standard error (last 20 lines):"; tail -n 20 "$err" | sed 's/^/    /'
  else
    echo "ok: $where, the block beginning \"$first\""
  fi
  rm -f "$work/run.diff"
done
echo "$count shell blocks, $failures failed"
[ "$failures" -eq 0 ]
