#!/usr/bin/env bash
# Runs the test programs' ctest entries again and again, many at once, to
# bring out the failures that only a loaded machine shows; at the end it
# names every test that failed and how often.
#
#   tools/stress.sh [-n passes] [-j jobs] [-t seconds] [-b build-dir] [program...]
#   tools/stress.sh -u runs [-j jobs] [-b build-dir]
#   tools/stress.sh -s starts [-j jobs] [-t seconds] [-b build-dir]
#
# Defaults: 20 passes at twice the cores, a test's time limit 600 s, over the
# device, script and main window test programs. The programs must be built
# already (ninja <program>). Exit status: 0 when no test failed in any pass.
# With -u, the real program instead runs every unattended shape of
# test_unattended that many times (half offscreen, half on an X server),
# -j at once; it names each run that quit early, hung or crashed.
# With -s, the real program (tavix, built) is started that many times, -j at
# once, on ordinary and hostile inputs in turn, each kind offscreen and on an
# X server with a window manager by turns; a start that must wait for a user
# is ended by a terminate signal a little after its log opens. Each start must
# end by itself within the time limit (default 120 s) with exit code 0 and its
# log ending with the shut-down's lines, its output free of crash and sanitizer
# reports; it names each start that did not, and keeps its folder.
set -euo pipefail

passes=20
jobs=$(( $(nproc) * 2 ))
limit=
unattended=
starts=
build="$(cd "$(dirname "$0")/.." && pwd)/build"
while getopts "n:j:t:b:u:s:h" opt; do
  case $opt in
    n) passes=$OPTARG ;;
    j) jobs=$OPTARG ;;
    t) limit=$OPTARG ;;
    b) build=$OPTARG ;;
    u) unattended=$OPTARG ;;
    s) starts=$OPTARG ;;
    *) sed -n '2,22p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

if [ -n "$unattended" ]; then
  bin=$(find "$build/tests" -name test_unattended -type f -perm -u+x -print -quit 2>/dev/null)
  if [ -z "$bin" ]; then
    echo "stress: test_unattended is not built in $build (ninja -C $build test_unattended)" >&2
    exit 2
  fi
  start=$SECONDS
  rc=0
  TAVIX_UNATTENDED_RUNS=$unattended TAVIX_UNATTENDED_JOBS=$jobs QT_QPA_PLATFORM=offscreen \
    "$(dirname "$0")/../tests/support/run-with-wm.sh" --no-wm "$bin" --gtest_brief=1 || rc=$?
  echo "unattended runs: $unattended of each shape at -j$jobs in $((SECONDS - start)) s: $([ "$rc" -eq 0 ] && echo "no failure" || echo "FAILED")"
  exit "$rc"
fi
if [ -n "$starts" ]; then
  exec "$(dirname "$0")/../tests/support/run-with-wm.sh" "$(dirname "$0")/stress-starts.sh" \
    "$starts" "$jobs" "${limit:-120}" "$build"
fi
limit=${limit:-600}
programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=(test_device test_script test_ui_script_target test_ui_mainwindow test_ui_mainwindow_target)

for p in "${programs[@]}"; do
  if [ -z "$(find "$build/tests" -name "$p" -type f -perm -u+x -print -quit 2>/dev/null)" ]; then
    echo "stress: $p is not built in $build (ninja -C $build $p)" >&2
    exit 2
  fi
done
labels="^($(IFS='|'; echo "${programs[*]}"))\$"

export QT_QPA_PLATFORM=offscreen
logs=$(mktemp -d "${TMPDIR:-/tmp}/stress.XXXXXX")
failures="$logs/failures"
: > "$failures"
start=$SECONDS
for pass in $(seq 1 "$passes"); do
  log="$logs/pass$pass.log"
  (cd "$build" && ctest -L "$labels" -j "$jobs" --timeout "$limit" --output-on-failure) > "$log" 2>&1 || true
  summary=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)
  if [ -z "$summary" ]; then
    echo "pass $pass: ctest gave no summary, see $log"
    echo "(no summary in pass $pass)" >> "$failures"
    continue
  fi
  # ctest lists each failed entry after "The following tests FAILED:" as
  #   <number> - <name> (Failed|Timeout|SEGFAULT|...)
  sed -n '/The following tests FAILED:/,$p' "$log" | grep -E '^[[:space:]]*[0-9]+ - ' \
    | sed -E 's/^[[:space:]]*[0-9]+ - (.*) \(([^)]*)\)[[:space:]]*$/\1 (\2)/' | tee -a "$failures" \
    | sed "s/^/pass $pass: FAILED /" || true   # no failed entry: grep finds nothing
  echo "pass $pass: $summary ($((SECONDS - start)) s so far)"
done

echo
echo "programs: ${programs[*]}; $passes passes at -j$jobs; logs in $logs"
if [ -s "$failures" ]; then
  echo "failures (count, test):"
  sort "$failures" | uniq -c | sort -rn
  exit 1
fi
echo "no failure"
