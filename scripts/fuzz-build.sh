#!/usr/bin/env bash
# Configures the clang fuzz build (build/fuzz: libFuzzer, ASan, UBSan) and
# builds every fuzz target, nothing else, so that CI sees at once when one
# no longer compiles. Exits non-zero when a target fails to build.
# KV_JOBS limits parallel jobs (default: every core); KV_FUZZ_DIR moves the
# tree; KV_FREE_BUILDS=1 removes it afterwards (CI's small disk).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${KV_FUZZ_DIR:-$root/build/fuzz}"
cc="$(command -v clang-14 || command -v clang || true)"
cxx="$(command -v clang++-14 || command -v clang++ || true)"
[ -n "$cc" ] && [ -n "$cxx" ] || { echo "clang 14 is needed (scripts/install-deps.sh)" >&2; exit 2; }
# Line tables are debug information enough for a crash's stack. The runtime,
# platform and application libraries are shared (KV_SHARED_RUNTIME), so the
# tree of about a hundred targets holds them once, not once a target, and
# each target's link is short.
CC="$cc" CXX="$cxx" cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_FUZZ=ON \
  -DKV_SHARED_RUNTIME=ON "-DCMAKE_SHARED_LINKER_FLAGS=-Wl,--compress-debug-sections=zlib" \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -gline-tables-only -DNDEBUG" \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -gline-tables-only -DNDEBUG" \
  "-DCMAKE_EXE_LINKER_FLAGS=-Wl,--compress-debug-sections=zlib" -DKV_BENCH=OFF -DKV_WERROR=ON >/dev/null
targets=()
for f in "$root"/tests/fuzz/*_fuzz.cpp; do targets+=("kv_fuzz_$(basename "$f" _fuzz.cpp)"); done
# Further arguments are further targets (scripts/fuzz.sh: the seed files).
cmake --build "$dir" -j "${KV_JOBS:-$(nproc)}" --target "${targets[@]}" "$@"
if [ "${KV_FREE_BUILDS:-0}" = 1 ]; then rm -rf "$dir"; fi
