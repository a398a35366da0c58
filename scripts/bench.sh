#!/usr/bin/env bash
# Builds the release build (the build type, flags and allocator Tavrin ships
# with; each program prints that build) and runs every benchmark program.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" release >/dev/null
for b in "$root"/build/release/bench/kv_bench_*; do
  echo "== $(basename "$b")"
  "$b" "$@"
done
