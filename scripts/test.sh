#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer build and runs every test
# (with leak checking: tests/lsan_suppressions.txt lists what may stay), the
# compiled-application tests also under the collector's stress mode; then the
# collector's churn and data-structure marking tests under
# ThreadSanitizer, and the unit tests again in the release build, where the
# global new/delete override is on.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# The tests' scratch files (testing::TempDir()) go to a folder of this run's
# own, so two runs on one machine never share them.
export TEST_TMPDIR="$(mktemp -d /tmp/kvtests.XXXXXX)"
trap 'rm -rf "$TEST_TMPDIR"' EXIT
# KV_FREE_BUILDS=1 (CI sets it) removes each build tree once its tests have
# run: the sanitizer and release trees together outgrow a small disk.
free_build() { if [ "${KV_FREE_BUILDS:-0}" = 1 ]; then rm -rf "$1"; fi; }
# KV_JOBS limits parallel jobs, builds and tests alike (default: every core).
jobs="${KV_JOBS:-$(nproc)}"
export KV_JOBS="$jobs"
df -h "$root" | tail -1
"$root/scripts/install-deps.sh"
# Every build here fails on a warning in our own code (KV_WERROR).
"$root/scripts/build.sh" sanitize -DKV_WERROR=ON
# intercept_tls_get_addr=0: the leak checker's record of dynamic TLS blocks
# (kept by intercepting __tls_get_addr) can hold a block of Mesa's that is
# no longer there, and its scan of it faults and hides the tests' result.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$root/tests/lsan_suppressions.txt:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# A case that fails is run once more before the run counts as failed: the
# real-time cases (audio pacing, Xvfb windows, relays over loopback) share
# the machine with every other case at once. The first failure's output
# stays in the log.
retry=(--repeat until-pass:2)
ctest --test-dir "$root/build/sanitize" --output-on-failure -j "$jobs" --timeout 300 "${retry[@]}" -LE gcstress
# The compiled-application tests again with the collector's stress mode on
# (KV_GC_STRESS=1: a young collection at every safe point).
ctest --test-dir "$root/build/sanitize" --output-on-failure -j "$jobs" --timeout 300 "${retry[@]}" -L gcstress
free_build "$root/build/sanitize"
# A ThreadSanitizer build of the library and the tests labelled tsan, which
# race threads against the collector (tests/CMakeLists.txt: KV_TSAN_TESTS and
# the target kv_tsan_tests).
tsan="$root/build/tsan"
cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_MEMORY_OVERRIDE=OFF -DKV_BENCH=OFF -DKV_WERROR=ON \
  -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build "$tsan" -j "$jobs" --target kv_tsan_tests
export TSAN_OPTIONS="halt_on_error=1"
ctest --test-dir "$tsan" --output-on-failure -L tsan --timeout 300 "${retry[@]}"
unset TSAN_OPTIONS
free_build "$tsan"
"$root/scripts/fuzz-build.sh"  # every fuzz target still compiles with clang (build/fuzz)
"$root/scripts/build.sh" release -DKV_WERROR=ON
ctest --test-dir "$root/build/release" --output-on-failure -j "$jobs" --timeout 300 "${retry[@]}" -L unit
