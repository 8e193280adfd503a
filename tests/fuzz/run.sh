#!/usr/bin/env bash
# Builds one fuzz target with clang in build-fuzz and runs it.
#   tests/fuzz/run.sh <property_list|path_policy|state_decoder|journal_reader|scan_file|attribute_buffer> <seconds> [libFuzzer options]
# New inputs go to build-fuzz/<target>-fuzz/corpus, findings (crash-*,
# timeout-*, oom-*, leak-*) to .../findings. With VOLMIRA_FUZZ_BUILT=1 the
# build step is skipped (scripts/fuzz builds every target once first).
set -euo pipefail
target=${1:?usage: run.sh <property_list|path_policy|state_decoder|journal_reader|scan_file|attribute_buffer> <seconds> [libFuzzer options]}
seconds=${2:?usage: run.sh <target> <seconds> [libFuzzer options]}
shift 2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${VOLMIRA_FUZZ_BUILD:-$root/build-fuzz}
case $target in
  property_list) binary=tests/fuzz/property_list_fuzzer; seeds=$here/property-list/corpus
                 dict=$here/property-list.dict; max_len=8192; work=$build/property-list-fuzz ;;
  path_policy)   binary=tests/fuzz/path_policy_fuzzer; seeds=$here/path-policy/corpus
                 dict=$here/path-policy.dict; max_len=4200; work=$build/path-policy-fuzz ;;
  state_decoder) binary=tests/store/fuzz/state_decoder_fuzzer; seeds=$root/tests/store/fuzz/corpus
                 dict=$root/tests/store/fuzz/state.dict; max_len=16384; work=$build/state-fuzz ;;
  journal_reader) binary=tests/store/fuzz/journal_reader_fuzzer; seeds=$root/tests/store/fuzz/journal-corpus
                 dict=$root/tests/store/fuzz/journal.dict; max_len=16384; work=$build/journal-fuzz ;;
  scan_file)     binary=tests/store/fuzz/scan_file_fuzzer; seeds=$root/tests/store/fuzz/scan-corpus
                 dict=$root/tests/store/fuzz/scan.dict; max_len=65536; work=$build/scan-file-fuzz ;;
  attribute_buffer) binary=tests/fuzz/attribute_buffer_fuzzer; seeds=$here/attribute-buffer/corpus
                 dict=$here/attribute-buffer.dict; max_len=4096; work=$build/attribute-buffer-fuzz ;;
  *) echo "unknown fuzz target: $target" >&2; exit 2 ;;
esac
if [[ ${VOLMIRA_FUZZ_BUILT:-0} != 1 ]]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DVOLMIRA_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --target "$(basename "$binary")"
fi
mkdir -p "$work/corpus" "$work/findings"
exec "$build/$binary" \
  -max_total_time="$seconds" -dict="$dict" -artifact_prefix="$work/findings/" \
  -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  "$@" "$work/corpus" "$seeds"
