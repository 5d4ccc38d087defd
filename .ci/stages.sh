#!/usr/bin/env bash
# Sourced by the CI scripts: times each step, so that every log shows where the time of a run went.
#
#   stage NAME COMMAND [ARGS...]   runs the command, prints its wall time and the load average at
#                                  its start, and returns its status
#   stage_summary                  prints every stage timed so far in this run, the steps of the
#                                  scripts it called included (by the outermost script only)
# A script called by another appends to the caller's list (SETUP_STAGE_LOG), indented.

if [ -z "${SETUP_STAGE_LOG:-}" ]; then
  SETUP_STAGE_LOG=$(mktemp "${TMPDIR:-/tmp}/setup-stages.XXXXXX")
  SETUP_STAGE_OWNER=$$
  SETUP_STAGE_DEPTH=0
  SETUP_STAGE_START=$(date +%s)
  export SETUP_STAGE_LOG SETUP_STAGE_DEPTH SETUP_STAGE_START
fi

stage() {
  local name=$1 start took status=0 load
  shift
  load=$(cut -d' ' -f1-3 /proc/loadavg)
  echo "==> $name (load average $load)"
  start=$(date +%s)
  SETUP_STAGE_DEPTH=$((SETUP_STAGE_DEPTH + 1)) "$@" || status=$?
  took=$(($(date +%s) - start))
  printf '==> %s: %d:%02d%s\n' "$name" $((took / 60)) $((took % 60)) \
    "$([ "$status" = 0 ] || echo ", FAILED with status $status")"
  printf '%*s%-*s %4d:%02d   load %s%s\n' $((SETUP_STAGE_DEPTH * 2)) '' $((40 - SETUP_STAGE_DEPTH * 2)) "$name" \
    $((took / 60)) $((took % 60)) "$load" "$([ "$status" = 0 ] || echo '   FAILED')" >>"$SETUP_STAGE_LOG"
  return "$status"
}

stage_summary() {
  [ "${SETUP_STAGE_OWNER:-}" = $$ ] || return 0
  local took=$(($(date +%s) - SETUP_STAGE_START))
  echo "==> time of each stage (minutes:seconds; load average at its start: 1, 5, 15 minutes;"
  echo "    the steps of a stage, indented, stand just above it)"
  cat "$SETUP_STAGE_LOG"
  printf '%-40s %4d:%02d\n' "whole run" $((took / 60)) $((took % 60))
  rm -f "$SETUP_STAGE_LOG"
}
