#!/bin/sh
# Installs the npm packages pinned here (package-lock.json) into the folder
# given, in the build tree: `npm ci` with no retries and a time limit, so that
# a machine that cannot reach the registry fails at once and says why. The
# peers of this folder run with NODE_PATH=<that folder>/node_modules.
set -eu
src="$(cd "$(dirname "$0")" && pwd)"
dest="$1"
if ! command -v npm >/dev/null 2>&1; then
  echo "tests/support/node: npm not found (scripts/install-deps.sh installs node and npm)" >&2
  exit 1
fi
mkdir -p "$dest"
cp "$src/package.json" "$src/package-lock.json" "$dest/"
if ! timeout 300 npm ci --prefix "$dest" --no-audit --no-fund --fetch-retries=0 --fetch-timeout=60000 \
    --loglevel=error; then
  echo "tests/support/node: npm ci failed: the web-socket peers need the npm package ws from the registry" >&2
  exit 1
fi
