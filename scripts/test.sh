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
# So do the temporary folders of the programs the tests start and of the test
# programs themselves (the runtime makes its own under TMPDIR), also those of
# a process that a test kills before it can remove its own.
export TMPDIR="$TEST_TMPDIR"
# KV_FREE_BUILDS=1 (CI sets it) removes each build tree once its tests have
# run: the sanitizer and release trees together outgrow a small disk.
free_build() { if [ "${KV_FREE_BUILDS:-0}" = 1 ]; then rm -rf "$1"; fi; }
# Such a run builds each tree once from a fresh clone, whose path is new, so
# the compiler cache would only be written (about 1 GB), never read.
if [ "${KV_FREE_BUILDS:-0}" = 1 ]; then export CCACHE_DISABLE=1; fi
# KV_JOBS limits parallel jobs, builds and tests alike (default: every core).
jobs="${KV_JOBS:-$(nproc)}"
export KV_JOBS="$jobs"
# The builds whose tests come later (ThreadSanitizer, fuzz, release) start
# in the background while the tests before them run, at the lowest CPU
# priority, so they take only the cores the tests leave idle (the waits of
# the window and real-time cases, the last long cases of a run), and with a
# share of the jobs, so their compilers never crowd the tests' memory. When
# the run needs one, what is left of it goes on in the foreground on every
# job (the build tools keep what is built).
bg_jobs=$(( jobs / 4 > 1 ? jobs / 4 : 1 ))
# start_bg <step> <jobs>: runs the function <step> with that many jobs in the
# background, its output in a log of its own (setsid: in a process group of
# its own, which ends whole when it is stopped).
# finish_bg <step>: the step's output; if it is still running on fewer jobs
# than the run's, it is stopped and run again in the foreground on every
# job (otherwise waited for). A failed step fails the run.
# Each step prints its time from the run's start.
elapsed() { printf '%dm%02ds' $(( SECONDS / 60 )) $(( SECONDS % 60 )); }
step() { echo "[$(elapsed)] $*"; }
declare -A bg_pid=() bg_jobs_of=()
start_bg() {
  step "$1: started in the background on $2 jobs"
  ( exec setsid nice -n 19 bash -c "$1 $2" ) >"$TEST_TMPDIR/$1.log" 2>&1 &
  bg_pid[$1]=$!
  bg_jobs_of[$1]=$2
}
running() { [ -r "/proc/$1/stat" ] && [ "$(cut -d' ' -f3 "/proc/$1/stat")" != Z ]; }
finish_bg() {
  local pid="${bg_pid[$1]}" status=0
  if [ "${bg_jobs_of[$1]}" -lt "$jobs" ] && running "$pid"; then
    step "$1: still running; stopped, and taken on in the foreground on $jobs jobs"
    kill -TERM -- "-$pid" 2>/dev/null || true
    wait "$pid" || true
    unset "bg_pid[$1]"
    sed 's/^/  /' "$TEST_TMPDIR/$1.log"
    "$1" "$jobs"
    return
  fi
  wait "$pid" || status=$?
  unset "bg_pid[$1]"
  step "$1: ended in the background (exit $status); its output:"
  sed 's/^/  /' "$TEST_TMPDIR/$1.log"
  [ "$status" = 0 ] || { echo "$1 failed" >&2; exit 1; }
}
# promote_bg <step>: a step still running in the background on fewer jobs
# than the run's is stopped and started again in the background on every
# job (the build tools keep what it built); a step that ended stays ended.
promote_bg() {
  local pid="${bg_pid[$1]}"
  if [ "${bg_jobs_of[$1]}" -lt "$jobs" ] && running "$pid"; then
    kill -TERM -- "-$pid" 2>/dev/null || true
    wait "$pid" || true
    step "$1: taken on in the background on $jobs jobs"
    start_bg "$1" "$jobs"
  fi
}
# A failing step ends the run, and the background steps with it.
trap 'for p in "${bg_pid[@]}"; do kill -TERM -- "-$p" 2>/dev/null || true; done; rm -rf "$TEST_TMPDIR"' EXIT
export root
df -h "$root" | tail -1
"$root/scripts/install-deps.sh"
# Every build here fails on a warning in our own code (KV_WERROR).
step "sanitizer build"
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
# A ThreadSanitizer build of the library and the tests labelled tsan, which
# race threads against the collector (tests/CMakeLists.txt: KV_TSAN_TESTS and
# the target kv_tsan_tests), with line tables only for debug information
# (enough for a report's stacks), and the clang fuzz build, in which every
# fuzz target still compiles (scripts/fuzz-build.sh: build/fuzz, removed once
# built): both start in the background as the sanitizer tests start, and
# so does the release build below.
export tsan="$root/build/tsan"
tsan_build() {
  cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_MEMORY_OVERRIDE=OFF -DKV_BENCH=OFF \
    -DKV_WERROR=ON -DKV_SHARED_RUNTIME=ON "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS=-fsanitize=thread \
    -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread \
    -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread >/dev/null
  cmake --build "$tsan" -j "$1" --target kv_tsan_tests
}
fuzz_build() { KV_JOBS="$1" "$root/scripts/fuzz-build.sh"; }
# The release build as scripts/build.sh makes it (static, optimised, the
# allocator's override on), with line tables only for debug information:
# the same code, in a tree small enough for CI's disk.
release_build() {
  KV_JOBS="$1" "$root/scripts/build.sh" release -DKV_WERROR=ON "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
}
export -f tsan_build fuzz_build release_build
start_bg tsan_build "$bg_jobs"
start_bg fuzz_build "$bg_jobs"
start_bg release_build "$bg_jobs"
# Every case, and the compiled-application cases again with the collector's
# stress mode on (label gcstress, KV_GC_STRESS=1: a young collection at
# every safe point), in one run of CTest, so that the one's last long cases
# and the other's overlap.
step "sanitizer tests, and the compiled-application tests under the collector's stress mode"
run_tests "$root/build/sanitize"
free_build "$root/build/sanitize"
finish_bg tsan_build
# What is left of the release tree builds in the background, on every job,
# while the ThreadSanitizer cases run one at a time.
promote_bg release_build
step "ThreadSanitizer tests"
TSAN_OPTIONS="halt_on_error=1" run_tests "$tsan" -L tsan -j 1
free_build "$tsan"
finish_bg release_build
step "release unit tests"
run_tests "$root/build/release" -L unit
# The program and window tests once more with the wall clock moved, for the
# whole run, to a far instant at a year's end in another zone (libfaketime;
# the monotonic clock stays real): a test that reads today's date or time
# instead of setting the one it needs fails here the day it is written.
step "release program and window tests under a moved clock"
(
  export LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1 FAKETIME="@2027-12-31 23:59:30"
  export FAKETIME_DONT_FAKE_MONOTONIC=1 TZ=Pacific/Auckland NO_FAKE_STAT=1
  run_tests "$root/build/release" -L app
)
finish_bg fuzz_build
step "done"
report_retries
