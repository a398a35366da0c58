#!/usr/bin/env bash
# Builds and starts Tavrin: only the program and what it needs (its data file
# game.ios written by kvpack, its splash picture) in a build tree of its own,
# build/run. The first run installs what is missing and configures that tree;
# later runs rebuild only what changed. A build error is shown and stops here.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$root/build/run"
if [ ! -f "$dir/build.ninja" ]; then
  "$root/scripts/install-deps.sh"
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_TESTS=OFF -DKV_BENCH=OFF \
    "-DCMAKE_EXE_LINKER_FLAGS=-Wl,--compress-debug-sections=zlib" >/dev/null
fi
# Ninja shows its progress and every compiler message; a failed build stops here.
if ! cmake --build "$dir" -j "${KV_JOBS:-$(nproc)}" --target tavrin; then
  echo "run.sh: the build failed (see above)." >&2
  exit 1
fi
exec "$dir/app/tavrin" "$@"
