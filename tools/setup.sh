#!/usr/bin/env bash
# Set-up, build, start and test of Tavix on Debian 12.
#   tools/setup.sh run    install what is missing, build, start Tavix on the demo project
#   tools/setup.sh test   install what is missing, build, run every test
#   tools/setup.sh build  install what is missing and build
#   tools/setup.sh sanitize  build in build-asan with AddressSanitizer and
#                         UndefinedBehaviorSanitizer and run every test there
#   tools/setup.sh fuzz [seconds [target...]]  build every fuzz target with
#                         clang and run each (default 300 s), or only those named
set -euo pipefail

cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${TAVIX_BUILD_DIR:-$ROOT/build}
MODE=${1:-build}

PACKAGES=(
  cmake ninja-build ccache g++ pkg-config file python3
  qt6-base-dev qt6-qpa-plugins libgl-dev
  libdwarf-dev librapidxml-dev libunicorn-dev libcapstone-dev
  googletest libgtest-dev libgmock-dev
  gcc-arm-none-eabi libnewlib-arm-none-eabi gcc-riscv64-unknown-elf picolibc-riscv64-unknown-elf
  binutils-multiarch gdb-multiarch qemu-system-arm qemu-system-misc llvm
  xvfb xauth x11-utils openbox xdotool fontconfig libfontconfig-dev fonts-dejavu-core libxcb1-dev
  libxml2-utils
  clang libclang-rt-14-dev lld
)

install_missing() {
  local missing=() p
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}

build() {
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$BUILD"
}

# Runs every test of the build directory given (default: the main one).
run_tests() {
  local dir=${1:-$BUILD}
  export QT_QPA_PLATFORM=offscreen
  local log="$dir/ctest.log" rc=0
  (cd "$dir" && ctest --output-on-failure --timeout 600 -j "$(nproc)") 2>&1 | tee "$log" || rc=$?
  [ "$rc" -eq 0 ] && rc=${PIPESTATUS[0]}
  local line total failed skipped
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)
  if [ -n "$line" ]; then
    failed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
    # CTest lists skipped tests among those that did not run and counts them as passed.
    skipped=$(grep -cE '^[[:space:]]*[0-9]+ - .*\(Skipped\)$' "$log" || true)
    echo "$total tests ran"
    echo "$((total - failed - skipped)) passed, $failed failed, $skipped skipped"
  else
    echo "0 passed, 1 failed"
    rc=1
  fi
  return "$rc"
}

# The device tests, the program database's tests that query it from two
# threads or load with the loader's worker threads, the console's ring that
# any thread posts into, the whole engine's call-stack and RTOS plugin tests
# (the plugin reads target memory beside the device thread), and project
# script calls that wait on the GUI thread for the device thread's jobs, the
# main window started beside a program loading on its own thread, and a whole
# session's shut-down (File > Exit, and the real program ended by its project
# script's File.Exit), once more under ThreadSanitizer (device and GUI threads share state), in a second
# build directory that builds only the programs these runs need.
TSAN_DIR="$BUILD-tsan"
TSAN_TARGETS=(test_device test_debuginfo test_app test_script test_ui_script_target test_ui_mainwindow test_unattended)
build_tsan() {
  # The sample firmware is the main build's: the same cross compilers would
  # only build it again. Batched as the shipped build is. GCC 12's
  # ThreadSanitizer intercepts clone(), and Qt 6 starts a QProcess with
  # clone(CLONE_VM|CLONE_VFORK): the child would run the sanitizer's after-fork
  # bookkeeping on the starting thread's own state (memory and thread-local
  # storage shared), leaving that thread's locks unseen or its accesses
  # ignored for the rest of the run. The test programs' own clone()
  # (tests/support/TestMain.cpp) starts the child as fork() does, so that the
  # GUI thread is checked whole after a test starts readelf, gdb, QEMU or a
  # compiler.
  cmake -S "$ROOT" -B "$TSAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVIX_TSAN=ON \
    -DTAVIX_UNITY_BUILD=ON -DTAVIX_BUILD_SAMPLES=OFF -DTAVIX_SAMPLES_DIR="$BUILD/samples" >/dev/null || return 1
  cmake --build "$TSAN_DIR" --target "${TSAN_TARGETS[@]}" || return 1
}

run_tsan_tests() {
  local dir=$TSAN_DIR
  # Qt is not built with ThreadSanitizer: its own locks (futexes) are invisible
  # to it, so the allocation of an event posted by one thread and its deletion
  # by the GUI thread look like a race. Interceptors called from such
  # libraries are ignored; every access of our own code is still checked.
  export TSAN_OPTIONS=${TSAN_OPTIONS:-ignore_noninstrumented_modules=1}
  (cd "$dir" && QT_QPA_PLATFORM=offscreen ./tests/device/test_device --gtest_brief=1) \
    || { echo "Device tests under ThreadSanitizer failed"; return 1; }
  (cd "$dir" && QT_QPA_PLATFORM=offscreen ./tests/app/test_app --gtest_brief=1 \
      --gtest_filter='CallStack*:EngineCorePlugin*:Tasks/RtosPlugin*:Engine.TheDeviceIsFree*') \
    || { echo "Engine call-stack and RTOS plugin tests under ThreadSanitizer failed"; return 1; }
  (cd "$dir" && QT_QPA_PLATFORM=offscreen ./tests/debuginfo/test_debuginfo --gtest_brief=1 \
      --gtest_filter='*Concurren*:*AnotherThread*:*Teardown*:ElfApiLoad*:*ManyThreads*:*NeverWaitForTheLock*') \
    || { echo "Program database tests under ThreadSanitizer failed"; return 1; }
  (cd "$dir" && QT_QPA_PLATFORM=offscreen ./tests/script/test_script --gtest_brief=1 \
      --gtest_filter='ConsoleModel*:ScriptApi*:VApi*') \
    || { echo "Console and script API tests under ThreadSanitizer failed"; return 1; }
  # Script calls wait on the GUI thread for the device thread's jobs.
  (cd "$dir" && QT_QPA_PLATFORM=offscreen ./tests/ui/mainwindow/test_ui_script_target --gtest_brief=1 \
      --gtest_filter='Cores/ScriptTarget*') \
    || { echo "Script call tests under ThreadSanitizer failed"; return 1; }
  # The window is built and shown while the program named on the command
  # line loads, every tool window painting while the load's worker ends it
  # (again and again); a whole session is ended by File > Exit with every tool
  # window open, the shut-down stopping the threads of the device and the windows.
  (cd "$dir" && QT_QPA_PLATFORM=offscreen ./tests/ui/mainwindow/test_ui_mainwindow --gtest_brief=1 \
      --gtest_filter='ProgramAhead*:ProgramLoad*:SessionShutDown*') \
    || { echo "Start-up load and shut-down tests under ThreadSanitizer failed"; return 1; }
  # The real program run by project scripts that end with File.Exit: a race
  # makes its exit code ThreadSanitizer's, and the report is kept beside the build.
  (cd "$dir" && TSAN_OPTIONS="$TSAN_OPTIONS:log_path=$dir/tsan-unattended" TAVIX_UNATTENDED_RUNS=2 \
      "$ROOT/tests/support/run-with-wm.sh" --no-wm ./tests/app/test_unattended --gtest_brief=1) \
    || { echo "Unattended runs under ThreadSanitizer failed (reports: $dir/tsan-unattended.*)"; return 1; }
}

# The pass above with its output kept: CI shows only the end of a run, so a
# failed pass is told again there (see print_tsan_digest).
run_tsan_tests_logged() {
  run_tsan_tests 2>&1 | tee "$TSAN_DIR/tsan-pass.log"
  return "${PIPESTATUS[0]}"
}
print_tsan_digest() {
  local log="$TSAN_DIR/tsan-pass.log"
  [ "${tsan_rc:-0}" -ne 0 ] && [ -f "$log" ] || return 0
  echo "The ThreadSanitizer pass failed (its whole output: $log):"
  grep -E 'under ThreadSanitizer failed|^\[  FAILED  \]|^SUMMARY: ' "$log" | sort | uniq -c | sort -rn | head -20
  echo "Its first report:"
  sed -n '/^WARNING: ThreadSanitizer/,/^SUMMARY: /p' "$log" | head -80
}

# Wall time of each phase of a run, printed at its end (also when it fails).
PHASE_TIMES=()
phase() {
  local name=$1 start=$SECONDS rc=0
  shift
  "$@" || rc=$?
  local s=$((SECONDS - start))
  PHASE_TIMES+=("$(printf '%-18s %3d:%02d%s' "$name" $((s / 60)) $((s % 60)) "$([ "$rc" -eq 0 ] || echo "  (failed)")")")
  return "$rc"
}
print_phase_times() {
  [ ${#PHASE_TIMES[@]} -gt 0 ] || return 0
  local s=$((SECONDS - RUN_START))
  echo "Wall time per phase (min:s):"
  printf '  %s\n' "${PHASE_TIMES[@]}"
  printf '  %-18s %3d:%02d\n' total $((s / 60)) $((s % 60))
}

# The whole suite once more with AddressSanitizer and UndefinedBehaviorSanitizer,
# in its own build directory. Run before an issue is closed; CI leaves it out
# (a second full build).
run_sanitized_tests() {
  local dir="$BUILD-asan"
  cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVIX_ASAN=ON >/dev/null
  cmake --build "$dir"
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1:suppressions=$ROOT/tools/asan.supp} \
  UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
  LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$ROOT/tools/lsan.supp} \
    run_tests "$dir"
}

# libFuzzer needs clang: a build directory of its own with every fuzz target
# (tavix_add_fuzzer in tests/). Each target runs for the given seconds; new
# inputs collect in build-fuzz/corpus/<target>, and a crash input is written
# there too and named in the output. Targets can be named to run only those.
run_fuzzers() {
  local dir="$BUILD-fuzz" seconds=${1:-300} rc=0
  shift || true
  CC=clang CXX=clang++ cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVIX_FUZZ=ON >/dev/null
  # Only the fuzz targets: the libraries they instrument cannot link into
  # the ordinary test programs.
  local targets
  targets=$(while read -r bin _; do [ -n "$bin" ] && basename "$bin"; done < "$dir/fuzzers.txt")
  # shellcheck disable=SC2086
  cmake --build "$dir" --target $targets
  local bin seeds name maxlen size
  while read -r bin seeds; do
    [ -n "$bin" ] || continue
    name=$(basename "$bin")
    if [ $# -gt 0 ] && [[ " $* " != *" $name "* ]]; then continue; fi
    mkdir -p "$dir/corpus/$name"
    # Long enough for the largest seed, so no seed is cut.
    maxlen=65536
    # shellcheck disable=SC2086
    size=$( { [ -z "$seeds" ] || find $seeds -type f -printf '%s\n'; } | sort -n | tail -n 1)
    [ "${size:-0}" -gt "$maxlen" ] && maxlen=$size
    echo "== $name: ${seconds} s, inputs up to $maxlen bytes"
    # shellcheck disable=SC2086
    LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$ROOT/tools/lsan.supp} \
      "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$maxlen" -print_final_stats=1 \
      -artifact_prefix="$dir/corpus/$name/" "$dir/corpus/$name" $seeds || rc=1
  done < "$dir/fuzzers.txt"
  return "$rc"
}

start_demo() {
  # The demo project selects the simulated device and opens the demo firmware.
  local project="$BUILD/samples/demo.vdebug"
  local args=()
  [ -f "$project" ] && args+=("$project")
  args+=(-debug)
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found (DISPLAY is not set): starting Tavix offscreen; press Ctrl+C to quit."
    export QT_QPA_PLATFORM=offscreen
  fi
  exec "$BUILD/tavix" "${args[@]}"
}

# Every tool the tests use is installed above, so a test that would skip for a
# missing tool or sample build fails instead (tests/support/MissingTool.h).
[ "$MODE" = test ] && export TAVIX_REQUIRE_TOOLS=1

case "$MODE" in
  run) install_missing; build; start_demo ;;
  test)
    RUN_START=$SECONDS
    trap 'print_tsan_digest; print_phase_times' EXIT
    phase install install_missing
    phase build build
    tsan_rc=0
    phase "sanitizer build" build_tsan || tsan_rc=$?
    [ "$tsan_rc" -ne 0 ] || phase "sanitizer tests" run_tsan_tests_logged || tsan_rc=$?
    tests_rc=0
    phase tests run_tests || tests_rc=$?
    # The real program driven by project scripts alone, many times over: an
    # early quit, a hang or a crash shows only now and then.
    unattended_rc=0
    phase "unattended runs" bash "$ROOT/tools/stress.sh" -u 50 -b "$BUILD" || unattended_rc=$?
    # Starts on ordinary and hostile inputs, each ending by itself: four
    # rounds over the input kinds, two offscreen and two on an X server.
    starts_rc=0
    phase "starts" bash "$ROOT/tools/stress.sh" -s 60 -j 2 -b "$BUILD" || starts_rc=$?
    [ "$tests_rc" -eq 0 ] || exit "$tests_rc"
    [ "$unattended_rc" -eq 0 ] || exit "$unattended_rc"
    [ "$starts_rc" -eq 0 ] || exit "$starts_rc"
    exit "$tsan_rc" ;;
  build) install_missing; build ;;
  sanitize) install_missing; run_sanitized_tests ;;
  fuzz) install_missing; shift; run_fuzzers "$@" ;;
  *) echo "usage: $0 run|test|build|sanitize|fuzz [seconds [target...]]" >&2; exit 2 ;;
esac
