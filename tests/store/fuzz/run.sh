#!/usr/bin/env bash
# Builds the state decoder fuzzer with clang in build-fuzz and runs it.
#   tests/store/fuzz/run.sh <seconds> [extra libFuzzer options]
# New inputs go to build-fuzz/state-fuzz/corpus, crashes to .../findings.
set -euo pipefail
seconds=${1:?usage: run.sh <seconds> [libFuzzer options]}
shift
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
build=$root/build-fuzz
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DVOLMIRA_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target state_decoder_fuzzer
work=$build/state-fuzz
mkdir -p "$work/corpus" "$work/findings"
exec "$build/tests/store/fuzz/state_decoder_fuzzer" \
  -max_total_time="$seconds" -dict="$here/state.dict" -artifact_prefix="$work/findings/" \
  -max_len=16384 -timeout=10 -print_final_stats=1 \
  "$@" "$work/corpus" "$here/corpus"
