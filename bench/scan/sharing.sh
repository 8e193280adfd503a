#!/usr/bin/env bash
# The cost of what removing frees, on a file system that shares blocks: a tree
# of small files, half of them reflinks of the other half, on a loop-mounted
# XFS image, and the same tree on ext4. Measures `volmira --check` (the scan
# alone) on both, `du -sx -B1` on XFS, and `--freeable-check` (the scan, then
# the sharing check) with 1 and with 4 checking threads, all pinned to 4 CPUs.
# Needs root (loop mounts).
#
# Usage: bench/scan/sharing.sh
# Environment:
#   FILES=200000    files in the tree (half of them reflinks)
#   ROUNDS=5        measured rounds; the median is printed
#   VOLMIRA=path    binary to measure (default build/src/launcher/volmira)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
files=${FILES:-200000}
rounds=${ROUNDS:-5}
volmira=${VOLMIRA:-$repo/build/src/launcher/volmira}
[[ $(id -u) == 0 ]] || { echo "bench/scan/sharing.sh needs root for its loop mounts" >&2; exit 1; }
[[ -x $volmira ]] || cmake --build "$repo/build" --target volmira

work=$(mktemp -d)
cleanup() {
  umount "$work/xfs" 2>/dev/null || true
  umount "$work/ext4" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/xfs" "$work/ext4"
truncate -s 4G "$work/xfs.img" "$work/ext4.img"
mkfs.xfs -q -m reflink=1 "$work/xfs.img"
mkfs.ext4 -q -F "$work/ext4.img"
mount -o loop "$work/xfs.img" "$work/xfs"
mount -o loop "$work/ext4.img" "$work/ext4"

# Half the files written, in folders of 500; the other half their reflinks.
half=$((files / 2))
python3 - "$work/xfs/tree/originals" "$half" <<'PY'
import os, sys
root, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    folder = os.path.join(root, "d%04d" % (i // 500))
    if i % 500 == 0:
        os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "f%06d" % i), "wb") as out:
        out.write(os.urandom(4096 + (i % 7) * 1024))
PY
cp -r --reflink=always "$work/xfs/tree/originals" "$work/xfs/tree/reflinks"
cp -a "$work/xfs/tree" "$work/ext4/tree"
sync

pin=(taskset -c 0-3)
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
measure() {  # label, then the command
  local label=$1; shift
  "$@" >/dev/null  # warm
  for _ in $(seq "$rounds"); do
    /usr/bin/time -f "%e" -o "$work/t" "$@" >/dev/null
    cat "$work/t"
  done | median | sed "s/^/$label /"
}
echo "tree: $files files ($half reflinks) on XFS and ext4, 4 CPUs, median of $rounds"
"${pin[@]}" "$volmira" --check "$work/xfs/tree"
"${pin[@]}" "$volmira" --freeable-check "$work/xfs/tree"
measure "check-ext4" "${pin[@]}" "$volmira" --check "$work/ext4/tree"
measure "check-xfs" "${pin[@]}" "$volmira" --check "$work/xfs/tree"
measure "du-xfs" "${pin[@]}" du -sx -B1 "$work/xfs/tree"
measure "freeable-xfs-1" env VOLMIRA_SHARING_THREADS=1 "${pin[@]}" "$volmira" --freeable-check "$work/xfs/tree"
measure "freeable-xfs-4" env VOLMIRA_SHARING_THREADS=4 "${pin[@]}" "$volmira" --freeable-check "$work/xfs/tree"
measure "freeable-ext4" "${pin[@]}" "$volmira" --freeable-check "$work/ext4/tree"
