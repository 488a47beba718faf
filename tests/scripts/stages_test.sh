#!/usr/bin/env bash
# stages_test.sh SOURCE_DIR
# The stage runner of scripts/test and .ci/run on stand-in stages: a failing
# stage does not keep the next from running; the summary has a line per
# stage naming the failing tests (from ctest's output, or as the stage named
# them itself), and the run's closing line and exit status say it failed.
set -uo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
check() {  # check WHAT CONDITION...
  local what=$1
  shift
  if ! "$@"; then
    echo "FAILED: $what"
    failed=1
  fi
}
cd "$work"
cat >ctest_like <<'STAGE'
echo "ran ctest_like" >>ran
cat <<'OUT'
97% tests passed, 2 tests failed out of 60
The following tests FAILED:
	 12 - Area.FirstCase (Failed)
	 40 - Area.SecondCase (Timeout)
Errors while running CTest
OUT
exit 8
STAGE
cat >names_its_own <<'STAGE'
echo "ran names_its_own" >>ran
printf 'debian: Area.Case\nunlisted\n' >>"$STAGE_FAILURES"
exit 1
STAGE
cat >silent <<'STAGE'
echo "ran silent" >>ran
exit 3
STAGE
run() {
  STAGE_LOGS=$work/logs bash -c '. "$1/scripts/lib/stages.sh"; shift
    stage first bash ctest_like
    stage second bash -c "echo ran second >>ran"
    stage third bash names_its_own
    stage fourth bash silent
    stages_summary demo-run' run "$source_dir" >"$work/out" 2>&1
}
run
rc=$?
check "exit status $rc, want 1" [ "$rc" -eq 1 ]
check "every stage ran, in order" diff <(printf 'ran %s\n' ctest_like second names_its_own silent) ran
summary=$(sed -n '/^== demo-run: summary/,$p' "$work/out")
line() { grep -E "^$1 +$2 +[0-9]+ s" <<<"$summary" | sed -E 's/ +[0-9]+ s//; s/ +/ /g'; }
check "line of the ctest stage" [ "$(line first FAILED)" = "first FAILED Area.FirstCase, Area.SecondCase" ]
check "line of the passing stage" [ "$(line second passed)" = "second passed" ]
check "line of the stage that names its failures" [ "$(line third FAILED)" = "third FAILED debian: Area.Case, unlisted" ]
check "line of the silent stage" [ "$(line fourth FAILED)" = "fourth FAILED exit status 3" ]
check "the closing line" [ "$(tail -n 1 "$work/out")" = "demo-run: FAILED (3 of 4 stages failed: first third fourth)" ]
check "a log per stage" grep -q "Area.SecondCase" "$work/logs/first.log"
[ "$failed" -eq 0 ] || cat "$work/out"

# Every stage passing: status 0 and the closing line says so.
STAGE_LOGS=$work/logs2 bash -c '. "$1/scripts/lib/stages.sh"
  stage only true
  stages_summary demo-run' run "$source_dir" >"$work/out" 2>&1
rc=$?
check "all passed: exit status $rc, want 0" [ "$rc" -eq 0 ]
check "all passed: the closing line" [ "$(tail -n 1 "$work/out")" = "demo-run: PASSED (every stage passed: only)" ]
[ "$failed" -eq 0 ] || cat "$work/out"
exit "$failed"
