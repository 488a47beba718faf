#!/usr/bin/env bash
# runner_test.sh SOURCE_DIR BUILD_DIR
# The docs runner on blocks of every kind (runner_cases.md, and the man page
# runner_case.1): it passes the good ones, runs a document's from the
# repository root with build/ci and a man page's from an empty folder with
# the build's programs on PATH, and names the file, the line and the first
# line of every block that fails, and why.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$1 build_dir=$2
out=$(mktemp)
trap 'rm -f "$out"' EXIT
BLOCK_SECONDS=3 bash "$here/run_sh_blocks.sh" "$source_dir" "$build_dir" tests/docs/runner_cases.md >"$out" 2>&1
rc=$?
failed=0
want() {
  if ! grep -qF -- "$1" "$out"; then
    echo "missing: $1"
    failed=1
  fi
}
want 'ok: tests/docs/runner_cases.md:5, the block beginning "echo one"'
want 'FAILED: tests/docs/runner_cases.md:17, the block beginning "echo three", printed other output than the output block after it'
want '+three'
want 'FAILED: tests/docs/runner_cases.md:27, the block beginning "false", ended with exit status 1'
want 'FAILED: tests/docs/runner_cases.md:34, the block beginning "sleep 60 &", left processes running'
want 'FAILED: tests/docs/runner_cases.md:40, the block beginning "sleep 60", did not end within 3 s'
want 'ok: tests/docs/runner_cases.md:56, the block beginning "test "$(pwd -P)"'
want 'FAILED: tests/docs/runner_cases.md:70, an output block that follows no sh block: nothing checks it'
want 'ok: tests/docs/runner_cases.md:64, the block beginning "echo five"'
want '7 shell blocks, 4 failed; output blocks after no sh block: 1'
[ "$rc" -ne 0 ] || { echo "the runner passed failing blocks"; failed=1; }

# A built man page: only its EXAMPLES run, roff escapes undone; a block that
# writes on standard error fails, and so does one with an escape the runner
# cannot undo, rather than run as something else.
BLOCK_SECONDS=3 bash "$here/run_sh_blocks.sh" "$source_dir" "$build_dir" "$here/runner_case.1" >>"$out" 2>&1
rc=$?
want 'ok: runner_case.1:14, the block beginning "test -z "$(ls -A)""'
want 'FAILED: runner_case.1:22, the block beginning "echo oops >&2", wrote to standard error'
want 'FAILED: runner_case.1:28, the block beginning "echo "unknown roff escape in: echo \(aq" >&2; exit 1", ended with exit status 1'
want '3 shell blocks, 2 failed'
[ "$rc" -ne 0 ] || { echo "the runner passed failing man page examples"; failed=1; }
if [ "$failed" -ne 0 ]; then
  echo "--- the runner said:"
  cat "$out"
fi
exit "$failed"
