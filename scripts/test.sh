#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer build and runs every test.
# The memory manager's own tests also run in the release build, where the
# global new/delete override is on.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" sanitize
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$root/build/sanitize" --output-on-failure -j "$(nproc)" --timeout 300
"$root/scripts/build.sh" release
ctest --test-dir "$root/build/release" --output-on-failure -j "$(nproc)" --timeout 300 -L unit
