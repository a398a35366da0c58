#!/usr/bin/env bash
# Builds the clang fuzz build (build/fuzz: libFuzzer, ASan, UBSan) with every
# fuzz target and its seeds, then runs one target for a time.
# Usage: scripts/fuzz.sh <target> [seconds, default 600] [libFuzzer options...]
#        scripts/fuzz.sh --list     (the targets: tests/fuzz/<target>_fuzz.cpp)
#        scripts/fuzz.sh --merge <target>   (adds to the committed corpus
#          tests/fuzz/corpus/<target>/ the inputs of build/fuzz/corpus/<target>/
#          that reach what the seeds and the corpus do not; keep it small)
# New inputs go to build/fuzz/corpus/<target>/, crashes to
# build/fuzz/artifacts/<target>/. KV_FUZZ_SKIP_BUILD=1 runs what is built.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ "${1:-}" = "--list" ]; then
  for f in "$root"/tests/fuzz/*_fuzz.cpp; do basename "$f" _fuzz.cpp; done
  exit 0
fi
merge=0
if [ "${1:-}" = "--merge" ]; then merge=1; shift; fi
target="${1:?usage: scripts/fuzz.sh <target> [seconds] [libFuzzer options...]}"
seconds="${2:-600}"
shift $(( $# >= 2 ? 2 : 1 ))
[ -f "$root/tests/fuzz/${target}_fuzz.cpp" ] || { echo "no fuzz target $target" >&2; exit 2; }

dir="$root/build/fuzz"
if [ "${KV_FUZZ_SKIP_BUILD:-0}" != "1" ]; then
  KV_FREE_BUILDS=0 KV_FUZZ_DIR="$dir" "$root/scripts/fuzz-build.sh" kv_fuzz_seed_files
fi

mkdir -p "$dir/corpus/$target" "$dir/artifacts/$target"
if [ "$merge" = "1" ]; then
  # The seeds count as covered: merged beside the corpus, then left out.
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  cp "$dir/tests/fuzz/seeds/$target"/* "$dir/tests/fuzz/kvpack_seeds/$target"/* "$work/" 2>/dev/null || true
  mkdir -p "$root/tests/fuzz/corpus/$target"
  cp "$root/tests/fuzz/corpus/$target"/* "$work/" 2>/dev/null || true
  before="$(ls "$work")"
  # Edges only (no hit counts, no comparison features): a small corpus.
  "$dir/tests/fuzz/kv_fuzz_$target" -merge=1 -use_counters=0 -use_cmp=0 -max_len=2048 "$work" "$dir/corpus/$target"
  for f in "$work"/*; do
    grep -qxF "$(basename "$f")" <<<"$before" || cp "$f" "$root/tests/fuzz/corpus/$target/"
  done
  exit 0
fi
inputs=("$dir/corpus/$target")
for extra in "$dir/tests/fuzz/seeds/$target" "$dir/tests/fuzz/kvpack_seeds/$target" "$root/tests/fuzz/corpus/$target"; do
  [ -d "$extra" ] && inputs+=("$extra")
done
# The leak checker takes the suppressions the test run takes (libraries'
# own losses that no call of ours can free).
export LSAN_OPTIONS="suppressions=$root/tests/lsan_suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# From a scratch folder of its own: files an input makes a target write
# (console output files named on a fuzzed command line) land there.
mkdir -p "$dir/scratch/$target"
cd "$dir/scratch/$target"
exec "$dir/tests/fuzz/kv_fuzz_$target" -max_total_time="$seconds" -artifact_prefix="$dir/artifacts/$target/" \
  -print_final_stats=1 "$@" "${inputs[@]}"
