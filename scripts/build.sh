#!/usr/bin/env bash
# Configures and builds. Usage: scripts/build.sh [release|sanitize] [extra cmake args...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
kind="${1:-release}"; shift || true
case "$kind" in
  release)  dir="$root/build/release"; flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  sanitize) dir="$root/build/sanitize"; flags=(-DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g1" "-DCMAKE_C_FLAGS_DEBUG=-g1" -DKV_SANITIZE=ON -DKV_BENCH=OFF -DKV_SHARED_RUNTIME=ON) ;;
  *) echo "unknown build kind: $kind" >&2; exit 2 ;;
esac
# Links compress their debug sections, and the sanitizer build links the
# runtime as shared libraries (KV_SHARED_RUNTIME): otherwise each of its test
# programs carries a whole instrumented runtime of its own. Warnings stay
# warnings unless -DKV_WERROR=ON is passed (scripts/test.sh does).
cmake -S "$root" -B "$dir" -G Ninja "${flags[@]}" \
  "-DCMAKE_EXE_LINKER_FLAGS=-Wl,--compress-debug-sections=zlib" \
  "-DCMAKE_SHARED_LINKER_FLAGS=-Wl,--compress-debug-sections=zlib" -DKV_WERROR=OFF "$@" >/dev/null
# KV_JOBS limits parallel jobs (default: every core).
cmake --build "$dir" -j "${KV_JOBS:-$(nproc)}"
