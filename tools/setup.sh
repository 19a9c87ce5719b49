#!/usr/bin/env bash
# Set-up, build, start and test of Tavix on Debian 12.
#   tools/setup.sh run    install what is missing, build, start Tavix on the demo
#   tools/setup.sh test   install what is missing, build, run every test
#   tools/setup.sh build  install what is missing and build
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
  binutils-multiarch gdb-multiarch qemu-system-arm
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

run_tests() {
  export QT_QPA_PLATFORM=offscreen
  local log="$BUILD/ctest.log" rc=0
  (cd "$BUILD" && ctest --output-on-failure --timeout 600 -j "$(nproc)") 2>&1 | tee "$log" || rc=$?
  [ "$rc" -eq 0 ] && rc=${PIPESTATUS[0]}
  local line total failed
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)
  if [ -n "$line" ]; then
    failed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
    echo "$((total - failed)) passed, $failed failed"
  else
    echo "0 passed, 1 failed"
    rc=1
  fi
  return "$rc"
}

# The device tests, and the program database's tests that query it from two
# threads or load with the loader's worker threads, once more under
# ThreadSanitizer (device and GUI threads share state), in a second build
# directory that builds only them.
run_tsan_tests() {
  local dir="$BUILD-tsan"
  cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVIX_TSAN=ON >/dev/null
  cmake --build "$dir" --target test_device test_debuginfo
  (cd "$dir" && QT_QPA_PLATFORM=offscreen ./tests/device/test_device --gtest_brief=1) \
    || { echo "Device tests under ThreadSanitizer failed"; return 1; }
  (cd "$dir" && QT_QPA_PLATFORM=offscreen ./tests/debuginfo/test_debuginfo --gtest_brief=1 \
      --gtest_filter='*Concurren*:*AnotherThread*:*Teardown*:ElfApiLoad*') \
    || { echo "Program database tests under ThreadSanitizer failed"; return 1; }
}

start_demo() {
  local demo="$BUILD/samples/demo_cortexm_O0.elf"
  local args=(-debug)
  [ -f "$demo" ] && args+=(-programfile "$demo" -device SIM-CM4)
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found (DISPLAY is not set): starting Tavix offscreen; press Ctrl+C to quit."
    export QT_QPA_PLATFORM=offscreen
  fi
  exec "$BUILD/tavix" "${args[@]}"
}

case "$MODE" in
  run) install_missing; build; start_demo ;;
  test) install_missing; build; tsan_rc=0; run_tsan_tests || tsan_rc=$?; run_tests; exit "$tsan_rc" ;;
  build) install_missing; build ;;
  *) echo "usage: $0 run|test|build" >&2; exit 2 ;;
esac
