#!/usr/bin/env bash
# Installs what is missing, builds every test program and runs all tests: the unit tests
# again under AddressSanitizer + UndefinedBehaviorSanitizer, the concurrency tests under
# ThreadSanitizer, then the whole suite (unit, host and editor tests) in a Release build.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh --tests

jobs=$(nproc)
export CTEST_OUTPUT_ON_FAILURE=1

cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Release -DVELVANE_BUILD_PLUGIN=OFF \
      -DVELVANE_SANITIZE=address,undefined
cmake --build build/asan --target velvane_unit_tests -j "$jobs"
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    xvfb-run -a ctest --test-dir build/asan -R '^unit\.' -j "$jobs"

cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=Release -DVELVANE_BUILD_PLUGIN=OFF \
      -DVELVANE_SANITIZE=thread
cmake --build build/tsan --target velvane_unit_tests -j "$jobs"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    xvfb-run -a ctest --test-dir build/tsan -R '^unit\..*Concurrency' -j "$jobs"

cmake -S . -B build/tests -DCMAKE_BUILD_TYPE=Release -DVELVANE_COPY_PLUGIN=OFF
cmake --build build/tests -j "$jobs"
xvfb-run -a ctest --test-dir build/tests -j "$jobs"
