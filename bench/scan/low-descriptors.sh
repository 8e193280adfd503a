#!/usr/bin/env bash
# Wall time of `volmira --check` on one chain of nested folders under low
# open-file limits, against the time at 256, and its total against
# `du -sx -B1`. A scan that can hold few folders open must stay linear.
# Usage: bench/scan/low-descriptors.sh [OUT]   (default bench/out/low-descriptors)
# Environment: VOLMIRA=path, LEVELS=10000, LIMITS="40 64 256", ROUNDS=3,
# TIMEOUT=300 (seconds per run).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
out=${1:-$repo/bench/out/low-descriptors}
volmira=${VOLMIRA:-$repo/build/src/launcher/volmira}
levels=${LEVELS:-10000}
limits=${LIMITS:-40 64 256}
rounds=${ROUNDS:-3}
timeout_seconds=${TIMEOUT:-300}
mkdir -p "$out"

chain=$out/chain-$levels
if [[ ! -e $chain.done ]]; then
  rm -rf "$chain"
  python3 - "$chain" "$levels" <<'PY'
import os, sys
tree, count = sys.argv[1], int(sys.argv[2])
os.makedirs(tree)
fd = os.open(tree, os.O_RDONLY | os.O_DIRECTORY)
for i in range(count):
    os.mkdir("d", dir_fd=fd)
    with open(os.open("f", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd), "w") as f:
        f.write("x" * (i % 5000))
    nxt = os.open("d", os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
    os.close(fd)
    fd = nxt
os.close(fd)
PY
  touch "$chain.done"
fi

expected=$(du -sx -B1 "$chain" | cut -f1)
printf '%-6s %10s %10s %s\n' limit median-s worst-s total
for limit in $limits; do
  times=()
  line=""
  for ((r = 0; r < rounds; r++)); do
    start=$(date +%s.%N)
    line=$( (ulimit -n "$limit"; timeout "$timeout_seconds" "$volmira" --check "$chain") || echo "timed out or failed")
    end=$(date +%s.%N)
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')")
  done
  sorted=$(printf '%s\n' "${times[@]}" | sort -g)
  median=$(sed -n "$(( (rounds + 1) / 2 ))p" <<<"$sorted")
  worst=$(tail -1 <<<"$sorted")
  bytes=$(sed -E 's/.*entries, ([0-9]+) allocated bytes.*/\1/' <<<"$line")
  verdict="du $expected"
  [[ $bytes == "$expected" ]] && verdict="equals du ($bytes)" || verdict="DIFFERS from du: $line, du $expected"
  printf '%-6s %10.3f %10.3f %s\n' "$limit" "$median" "$worst" "$verdict"
done
