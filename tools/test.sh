#!/usr/bin/env bash
# Builds everything and runs every test. With --sanitize, the same suite in a second build
# (build-sanitize) with AddressSanitizer and UndefinedBehaviorSanitizer: any report fails its test.
# With --under-load, the suite runs beside as many busy loops as the machine has cores: no
# test's outcome may depend on how busy the machine is.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
options=()
under_load=0
case "${1:-}" in
  "") ;;
  --under-load) under_load=1 ;;
  --sanitize)
    build=build-sanitize
    options=(-DGRAMBLE_SANITIZE=ON)
    # The end-to-end tests preload faketime into the door, ahead of the sanitizers' runtime,
    # which would otherwise refuse to start.
    export ASAN_OPTIONS="verify_asan_link_order=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
    export UBSAN_OPTIONS="print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
    ;;
  *)
    echo "usage: tools/test.sh [--sanitize | --under-load]" >&2
    exit 2
    ;;
esac
tools/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
# A new build directory is made for Ninja, which compiles a program's own files while the
# libraries it links are still being built, with line tables for debug information (what a
# failure's backtrace needs, at a third less compile time than full -g); one made before keeps
# what it has.
if [ ! -f "$build/CMakeCache.txt" ]; then
  if command -v ninja >/dev/null; then options+=(-G Ninja); fi
  options+=("-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
fi
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}"
cmake --build "$build" -j"$jobs"
busy=()
stop_busy() { [ ${#busy[@]} -eq 0 ] || kill "${busy[@]}" 2>/dev/null || true; }
trap stop_busy EXIT
if [ "$under_load" -eq 1 ]; then
  for _ in $(seq "$jobs"); do
    (while :; do :; done) &
    busy+=($!)
  done
fi
ctest --test-dir "$build" --output-on-failure -j"$jobs"
stop_busy
busy=()
# One layout for the whole tree; the message says how to mend it.
tools/check-format.sh
