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
# Such a run builds each tree once from a fresh clone, whose path is new, so
# the compiler cache would only be written (about 1 GB), never read.
if [ "${KV_FREE_BUILDS:-0}" = 1 ]; then export CCACHE_DISABLE=1; fi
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
# run_tests <build tree> <ctest arguments...>: runs the cases once. Only the
# cases labelled realtime (tests/CMakeLists.txt: they run a program in an X
# server of their own, pace audio against the wall or relay over loopback,
# and share the machine with every other case) get a second try, and only
# when every failing case is one of them; any other failure fails the run at
# once. The first failure's output stays in the log, and the cases that
# passed only on their retry are listed at the end of the run.
retried_file="$TEST_TMPDIR/passed-on-retry"
: >"$retried_file"
run_tests() {
  local dir="$1"; shift
  if ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300 "$@"; then return 0; fi
  local failed realtime other
  failed="$(cut -d: -f2- "$dir/Testing/Temporary/LastTestsFailed.log" | sort -u)"
  realtime="$(ctest --test-dir "$dir" -N -L realtime | sed -n 's/^ *Test *#[0-9]*: //p' | sort -u)"
  other="$(comm -23 <(printf '%s\n' "$failed") <(printf '%s\n' "$realtime"))"
  if [ -n "$other" ]; then
    printf 'Failed, and not retried (not real-time cases):\n%s\n' "$other" >&2
    return 1
  fi
  echo "Retrying the failed real-time cases once:"
  printf '%s\n' "$failed" | sed 's/^/  /'
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300 --rerun-failed || return 1
  printf '%s\n' "$failed" >>"$retried_file"
}
report_retries() {
  if [ -s "$retried_file" ]; then
    echo "Passed only on their retry:"
    sed 's/^/  /' "$retried_file"
  else
    echo "No case needed a retry."
  fi
}
run_tests "$root/build/sanitize" -LE gcstress
# The compiled-application tests again with the collector's stress mode on
# (KV_GC_STRESS=1: a young collection at every safe point).
run_tests "$root/build/sanitize" -L gcstress
free_build "$root/build/sanitize"
# A ThreadSanitizer build of the library and the tests labelled tsan, which
# race threads against the collector (tests/CMakeLists.txt: KV_TSAN_TESTS and
# the target kv_tsan_tests).
tsan="$root/build/tsan"
cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_MEMORY_OVERRIDE=OFF -DKV_BENCH=OFF -DKV_WERROR=ON \
  -DKV_SHARED_RUNTIME=ON -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build "$tsan" -j "$jobs" --target kv_tsan_tests
export TSAN_OPTIONS="halt_on_error=1"
run_tests "$tsan" -L tsan -j 1
unset TSAN_OPTIONS
free_build "$tsan"
"$root/scripts/fuzz-build.sh"  # every fuzz target still compiles with clang (build/fuzz)
# The release build as scripts/build.sh makes it (static, optimised, the
# allocator's override on), with line tables only for debug information:
# the same code, in a tree small enough for CI's disk.
"$root/scripts/build.sh" release -DKV_WERROR=ON "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
run_tests "$root/build/release" -L unit
# The program and window tests once more with the wall clock moved, for the
# whole run, to a far instant at a year's end in another zone (libfaketime;
# the monotonic clock stays real): a test that reads today's date or time
# instead of setting the one it needs fails here the day it is written.
(
  export LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1 FAKETIME="@2027-12-31 23:59:30"
  export FAKETIME_DONT_FAKE_MONOTONIC=1 TZ=Pacific/Auckland NO_FAKE_STAT=1
  run_tests "$root/build/release" -L app
)
report_retries
