# Stages of a test run (sourced by scripts/test and .ci/run): each stage
# runs to its end whatever the stages before it did, and the run ends with
# one line per stage and a closing line.
#
#   . scripts/lib/stages.sh
#   stage NAME COMMAND [ARG...]   runs COMMAND; its output is shown as it
#                                 comes and kept in $STAGE_LOGS/NAME.log
#   stages_summary RUN            a line per stage (name, passed or FAILED,
#                                 seconds, what failed), then the closing
#                                 line "RUN: PASSED (...)" or "RUN: FAILED
#                                 (...)"; returns 1 when a stage failed
#
# A stage fails when its command ends with a status other than 0. The
# command may name what failed in it, one a line, in the file named by
# $STAGE_FAILURES; when it names nothing, the tests that ctest lists as
# failed in its output are named, or else its exit status.
#
# STAGE_LOGS: where the logs go (default build/stages).

STAGE_LOGS=$(realpath -m "${STAGE_LOGS:-build/stages}")
stage_names=()
stage_results=()
stage_sep=$'\037'  # between the fields of a result

stage() {
  local name=$1
  shift
  mkdir -p "$STAGE_LOGS"
  local log=$STAGE_LOGS/$name.log failures=$STAGE_LOGS/$name.failures
  : >"$failures"
  printf '\n== stage %s: %s\n' "$name" "$*"
  local start=$SECONDS rc
  STAGE_FAILURES=$failures "$@" 2>&1 | tee "$log"
  rc=${PIPESTATUS[0]}
  local seconds=$((SECONDS - start)) what=
  if [ "$rc" -ne 0 ]; then
    [ -s "$failures" ] || stage_ctest_failures "$log" >"$failures"
    what=$(paste -sd ';' "$failures" | sed 's/;/, /g')
    [ -n "$what" ] || what="exit status $rc"
  fi
  stage_names+=("$name")
  if [ "$rc" -eq 0 ]; then
    stage_results+=("passed${stage_sep}$seconds${stage_sep}")
  else
    stage_results+=("FAILED${stage_sep}$seconds${stage_sep}$what")
  fi
  printf '== stage %s: %s in %d s\n' "$name" "$([ "$rc" -eq 0 ] && echo passed || echo FAILED)" "$seconds"
  return 0
}

# The names of the tests that ctest's output in file $1 lists as failed.
stage_ctest_failures() {
  sed -n '/The following tests FAILED/,/^[^[:space:]]/s/^[[:space:]]*[0-9]* - \(.*\) ([^)]*)$/\1/p' "$1"
}

stages_summary() {
  local run=$1 i failed=() result seconds what
  printf '\n== %s: summary\n' "$run"
  for i in "${!stage_names[@]}"; do
    IFS=$stage_sep read -r result seconds what <<<"${stage_results[$i]}"
    printf '%-14s %-7s %5d s%s\n' "${stage_names[$i]}" "$result" "$seconds" "${what:+  $what}"
    [ "$result" = passed ] || failed+=("${stage_names[$i]}")
  done
  if [ ${#failed[@]} -gt 0 ]; then
    printf '%s: FAILED (%d of %d stages failed: %s)\n' "$run" "${#failed[@]}" "${#stage_names[@]}" "${failed[*]}"
    return 1
  fi
  printf '%s: PASSED (every stage passed: %s)\n' "$run" "${stage_names[*]}"
}
