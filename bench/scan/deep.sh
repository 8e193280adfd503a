#!/usr/bin/env bash
# Peak memory and wall time of `volmira --check` on very deep trees, each next
# to a flat tree with the same number of folders:
#   6,000 nested folders with 255-byte names (paths far beyond PATH_MAX)
#   100,000 nested folders named "d"
# Usage: bench/scan/deep.sh [OUT]   (default bench/out/deep; trees are reused)
# Environment: VOLMIRA=path, ROUNDS=3, LIMIT_KIB=8388608 (address-space limit
# of each run, so that a runaway scan fails instead of taking the machine).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
out=${1:-$repo/bench/out/deep}
volmira=${VOLMIRA:-$repo/build/src/launcher/volmira}
rounds=${ROUNDS:-3}
limit=${LIMIT_KIB:-8388608}
mkdir -p "$out"

# Nested folders are made relative to each other: their paths exceed PATH_MAX.
make_tree() {
  local tree=$1 name=$2 count=$3 shape=$4
  [[ -e $tree.done ]] && return
  rm -rf "$tree"
  python3 - "$tree" "$name" "$count" "$shape" <<'EOF'
import os, sys
tree, name, count, shape = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
os.makedirs(tree)
fd = os.open(tree, os.O_RDONLY | os.O_DIRECTORY)
for i in range(count):
    if shape == "flat":
        number = str(i)
        os.mkdir(number + name[len(number):] if len(name) > len(number) else name + number, dir_fd=fd)
        continue
    os.mkdir(name, dir_fd=fd)
    inner = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
    os.close(fd)
    fd = inner
os.close(fd)
EOF
  touch "$tree.done"
}

long=$(printf 'n%.0s' $(seq 255))
make_tree "$out/deep-6000x255" "$long" 6000 deep
make_tree "$out/flat-6000x255" "$long" 6000 flat
make_tree "$out/deep-100000" d 100000 deep
make_tree "$out/flat-100000" d 100000 flat

printf '%-16s %10s %12s  %s\n' tree "wall s" "peak RSS" answer
for tree in deep-6000x255 flat-6000x255 deep-100000 flat-100000; do
  results=()
  for ((round = 0; round < rounds; round++)); do
    answer=$(bash -c 'ulimit -v "$1"; /usr/bin/time -f "%e %M" -o "$2" "$3" --check "$4" 2>&1' _ \
      "$limit" "$out/time" "$volmira" "$out/$tree" || true)
    results+=("$(tail -n 1 "$out/time")")
  done
  printf '%s\n' "${results[@]}" | python3 -c '
import statistics, sys
rows = [line.split() for line in sys.stdin if line.strip()]
walls = [float(r[-2]) for r in rows if len(r) >= 2]
peaks = [int(r[-1]) for r in rows if len(r) >= 2]
print("%-16s %10.2f %9.1f MiB  %s" % (sys.argv[1], statistics.median(walls), statistics.median(peaks) / 1024, sys.argv[2]))
' "$tree" "${answer//$'\n'/ }"
done
