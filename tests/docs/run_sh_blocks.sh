#!/usr/bin/env bash
# run_sh_blocks.sh SOURCE_DIR BUILD_DIR DOCUMENT...
#
# Runs the examples of the given documents as written, each in a bash of its
# own with errexit set. An example passes when it ends with status 0 within
# BLOCK_SECONDS (default 60) and leaves no process of its own running.
#
# A Markdown document (*.md, relative to SOURCE_DIR): every ```sh block, run
# from a view of the repository root whose build/ci is BUILD_DIR (so the
# blocks run the programs of the build under test). When a block is followed
# directly by an ```output block, its standard output must also be exactly
# that text; an ```output block that follows no ```sh block is a failure,
# since nothing would check it. ```text and ```console blocks are never run.
#
# A built man page (BUILD_DIR/man/NAME.SECTION): every literal block of its
# EXAMPLE or EXAMPLES section as the reader sees it (roff escapes undone),
# run from an empty folder with the programs of BUILD_DIR first on PATH, as
# installed programs are; it must also write nothing on standard error. A
# page with a checker, tests/docs/man_checks/NAME.SECTION.sh, has its
# examples handed to the checker as files instead (a file format's example
# is a file, not a command).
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

# Splits Markdown document $2 into block files, numbering on from $1: for block n,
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
      } else if (fence("output")) {
        print file ":" NR >> (dir "/stray"); close(dir "/stray"); state = "other"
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

# Splits the EXAMPLE(S) section of built man page $2 into block files as
# extract does (n.where "PAGE:LINE" of the built page), marking each n.man.
# scdoc writes a literal block as ".nf", ".RS 4", its lines, ".fi"; in them
# "\&" guards a leading dot or quote and "\\" is one backslash. Any other
# escape is written into the block as a line that fails, so that a block is
# never run otherwise than it reads.
extract_man() {
  awk -v dir="$work/blocks" -v file="$(basename "$2")" -v n="$1" '
    /^\.SH / { examples = $0 ~ /^\.SH EXAMPLES?[ \t]*$/; state = ""; next }
    !examples { next }
    state == "" && /^\.nf$/ { state = "nf"; next }
    state == "nf" && /^\.RS 4$/ {
      n++; out = dir "/" n ".sh"; printf "" > out; state = "lit"
      print file ":" NR > (dir "/" n ".where"); close(dir "/" n ".where")
      printf "" > (dir "/" n ".man"); close(dir "/" n ".man")
      next
    }
    state == "nf" { state = "" }
    state == "lit" && /^\.fi$/ { close(out); state = ""; next }
    state == "lit" {
      line = $0
      gsub(/\\\\/, "\001", line)
      gsub(/\\&/, "", line)
      if (index(line, "\\")) line = "echo \"unknown roff escape in: " line "\" >&2; exit 1"
      gsub(/\001/, "\\", line)
      print line > out
    }
    END { print n }' "$2"
}

mkdir -p "$work/blocks"
count=0
for doc in "$@"; do
  case $doc in
    *.md) count=$(cd "$source_dir" && extract "$count" "$doc") ;;
    *)
      [ -s "$doc" ] || { echo "FAILED: $doc: no such built page (scdoc missing?)"; exit 1; }
      count=$(extract_man "$count" "$doc")
      ;;
  esac
done

# Man page examples run the programs of this build by their installed names.
man_path=$PATH
for dir in client optlx pktlens daemon ssisim tlx; do man_path=$build_dir/$dir:$man_path; done

failures=0 strays=0
if [ -f "$work/blocks/stray" ]; then
  while read -r where; do
    strays=$((strays + 1))
    echo "FAILED: $where, an output block that follows no sh block: nothing checks it"
  done <"$work/blocks/stray"
fi

# Standard error in file $1 without the client library's note that the host
# name gives no address of this host (with its time line): it tells about
# the machine the example runs on, not about the example.
own_errors() {
  grep -v -e '^$' -e '^[0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9] .*:$' \
    -e '^cl_ipc_xmit: .*; messages go to 127\.0\.0\.1 instead$' "$1"
}

for ((n = 1; n <= count; n++)); do
  block=$work/blocks/$n.sh
  where=$(cat "$work/blocks/$n.where")
  first=$(grep -m1 -v '^[[:space:]]*$' "$block" || true)
  out=$work/run.out err=$work/run.err
  man=
  if [ -f "$work/blocks/$n.man" ]; then
    man=${where%%:*}
    rm -rf "$work/cwd" && mkdir "$work/cwd"
    checker=$source_dir/tests/docs/man_checks/$man.sh
    if [ -f "$checker" ]; then
      mv "$block" "$work/blocks/$n.example"
      printf 'bash %q %q\n' "$checker" "$work/blocks/$n.example" >"$block"
    fi
    (cd "$work/cwd" && PATH=$man_path exec setsid timeout -k 5 "$limit" bash -e "$block" >"$out" 2>"$err" </dev/null) &
  else
    (cd "$root" && exec setsid timeout -k 5 "$limit" bash -e "$block" >"$out" 2>"$err" </dev/null) &
  fi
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
  if [ -z "$problem" ] && [ -n "$man" ] && [ -n "$(own_errors "$err")" ]; then
    problem="wrote to standard error"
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
summary="$count shell blocks, $failures failed"
[ "$strays" -eq 0 ] || summary+="; output blocks after no sh block: $strays"
echo "$summary"
[ "$failures" -eq 0 ] && [ "$strays" -eq 0 ]
