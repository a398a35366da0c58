#!/usr/bin/env bash
# Installs what is missing, builds and starts Tavrin.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" release >/dev/null
exec "$root/build/release/app/tavrin" "$@"
