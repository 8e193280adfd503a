#!/usr/bin/env bash
# The window on the one-million-entry bench tree.
#   bench/ui/run.sh [BUILD_DIR]
# The tree (VOLMIRA_BENCH_TREE, default /var/tmp/volmira-bench/scan-tree) is
# never copied or written: a home is made beside it whose Library is the tree,
# mounted through an overlay (writes such as the state file land in a scratch
# folder) or, failing that, a read-only bind mount. The system root holds one
# folder of 100,000 one-byte files (a block each, so the treemap draws them).
# Needs root for the mount; without it the bench is skipped with the reason.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-${BUILD_DIR:-$repo/build}}
tree=${VOLMIRA_BENCH_TREE:-/var/tmp/volmira-bench/scan-tree}
base=${VOLMIRA_UI_BENCH_DIR:-/var/tmp/volmira-bench/uiroot}

if [ ! -d "$tree" ]; then
  echo "skipped: no bench tree at $tree (make it with bench/scan/generate.py)"
  exit 0
fi
if [ "$(id -u)" != 0 ]; then
  echo "skipped: mounting the tree as the home's Library needs root"
  exit 0
fi
cmake --build "$build" --target volmira_ui_bench >&2
bench=$build/bench/ui/volmira_ui_bench

home=$base/home
library=$home/Library
system=$base/system
wide=$system/private/var/wide
if mountpoint -q "$library"; then
  echo "skipped: $library is still mounted from an earlier run; umount it first"
  exit 1
fi
# A fresh home and scratch folders each run; the wide folder is kept.
rm -rf "$home" "$base/upper" "$base/work" "$base/runtime"
mkdir -p "$library" "$base/upper" "$base/work" "$system/Library" "$system/System/Volumes/VM" \
  "$system/System/Volumes/Data/System/Library" "$home/.local/share" "$home/.config"
mkdir -m 700 "$base/runtime"
if [ "$(find "$wide" -maxdepth 1 -type f 2>/dev/null | wc -l)" != 100000 ] || [ ! -s "$wide/item-000000.dat" ]; then
  rm -rf "$wide"
  mkdir -p "$wide"
  python3 - "$wide" <<'EOF'
import os, sys
folder = sys.argv[1]
for i in range(100000):
    with open(os.path.join(folder, f"item-{i:06d}.dat"), "wb") as f:
        f.write(b"x")
EOF
fi

unmount() { mountpoint -q "$library" && umount "$library" || true; }
trap unmount EXIT
if mount -t overlay overlay -o "lowerdir=$tree,upperdir=$base/upper,workdir=$base/work" "$library" 2>/dev/null; then
  echo "home Library: overlay of $tree"
elif mount --bind "$tree" "$library" 2>/dev/null && mount -o remount,bind,ro "$library" 2>/dev/null; then
  echo "home Library: read-only bind mount of $tree (the state file cannot be saved)"
else
  unmount
  echo "skipped: neither an overlay nor a bind mount of $tree is possible here"
  exit 0
fi

# Caches of the file system are warmed by one untimed pass, as a second launch would find them.
find "$library" >/dev/null 2>&1 || true
env HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
  XDG_RUNTIME_DIR="$base/runtime" VOLMIRA_SYSTEM_ROOT="$system" \
  QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software \
  "$bench" --wide "$wide"
