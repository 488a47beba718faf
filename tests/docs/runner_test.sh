#!/usr/bin/env bash
# runner_test.sh SOURCE_DIR BUILD_DIR
# The docs runner on blocks of every kind (runner_cases.md): it passes the
# good ones, runs them from the repository root with build/ci, and names the
# file, the line and the first line of every block that fails, and why.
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
want '6 shell blocks, 4 failed'
[ "$rc" -ne 0 ] || { echo "the runner passed failing blocks"; failed=1; }
if [ "$failed" -ne 0 ]; then
  echo "--- the runner said:"
  cat "$out"
fi
exit "$failed"
