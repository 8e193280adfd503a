#!/usr/bin/env bash
# `volmira --export` against `volmira --check` on the bench tree (the export
# scans, then writes every entry), and the written file opened again with
# `--open-check`. Rounds are interleaved after a warm-up pass.
# Usage: bench/scan/export.sh [TREE]   (default bench/out/scan-tree, generated or reused)
# Environment: ROUNDS=5, ENTRIES=1000000, VOLMIRA=path, OUT=file (default a temporary file),
#   CORES=N (pin both to CPUs 0..N-1 with taskset)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
tree=${1:-$repo/bench/out/scan-tree}
rounds=${ROUNDS:-5}
volmira=${VOLMIRA:-$repo/build/src/launcher/volmira}
python3 "$here/generate.py" --entries "${ENTRIES:-1000000}" "$tree"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=${OUT:-$work/scan.json}

"$volmira" --check "$tree" >/dev/null
"$volmira" --export "$tree" "$out" >/dev/null
pin=()
[[ -n ${CORES:-} ]] && pin=(taskset -c "0-$((CORES - 1))")
seconds() { /usr/bin/time -f "%e" -o "$work/time" "${pin[@]}" "$@" >/dev/null; cat "$work/time"; }
checks=() exports=() opens=()
for ((i = 0; i < rounds; i++)); do
  checks+=("$(seconds "$volmira" --check "$tree")")
  exports+=("$(seconds "$volmira" --export "$tree" "$out")")
  opens+=("$(seconds "$volmira" --open-check "$out")")
done
median() { printf '%s\n' "$@" | sort -n | sed -n "$(( ($# + 1) / 2 ))p"; }
check=$(median "${checks[@]}")
export_=$(median "${exports[@]}")
open=$(median "${opens[@]}")
echo "cores: ${CORES:-all}"
echo "tree: $tree ($("$volmira" --check "$tree"))"
echo "file: $(stat -c %s "$out") bytes, $("$volmira" --open-check "$out")"
echo "--check       median ${check} s   (${checks[*]})"
echo "--export      median ${export_} s   (${exports[*]})"
echo "--open-check  median ${open} s   (${opens[*]})"
python3 -c "print(f'export / check: {float(\"$export_\") / float(\"$check\"):.2f}')"
