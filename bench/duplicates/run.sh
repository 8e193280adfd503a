#!/usr/bin/env bash
# Times the duplicate finder against jdupes and rdfind on a generated
# duplicate-heavy tree and on /usr/share, warm cache, runs interleaved.
#
#   bench/duplicates/run.sh [runs]
#
# Environment: BUILD_DIR (default <repo>/build), RUNS (default 5),
# TREE (default <repo>/bench/out/dups-tree, generated when missing),
# DATASETS (space-separated folders; default "$TREE /usr/share").
# Reports medians of wall time, CPU time (user + system) and peak RSS, and the
# number of duplicate groups each tool found.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
BUILD_DIR=${BUILD_DIR:-$repo/build}
RUNS=${RUNS:-${1:-5}}
TREE=${TREE:-$repo/bench/out/dups-tree}
DATASETS=${DATASETS:-"$TREE /usr/share"}

for tool in jdupes rdfind /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

if [ ! -f "$BUILD_DIR/build.ninja" ] && [ ! -f "$BUILD_DIR/Makefile" ]; then
  cmake -S "$repo" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD_DIR" --target volmira_duplicates_bench >/dev/null
cmake --build "$BUILD_DIR" --target volmira >/dev/null 2>&1 || true
bench_driver="$BUILD_DIR/bench/duplicates/volmira_duplicates_bench"
launcher="$BUILD_DIR/src/launcher/volmira"

if [ ! -d "$TREE" ] || [ ! -f "$TREE.groups" ]; then
  mkdir -p "$(dirname "$TREE")"
  python3 "$here/generate.py" "$TREE"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The launcher's check is used once it exists; the bench driver always runs.
tools=()
probe="$work/probe"
mkdir -p "$probe"
if [ -x "$launcher" ] && "$launcher" --duplicates-check "$probe" 2>/dev/null | grep -q '^Found 0 duplicate groups$'; then
  tools+=(volmira)
fi
tools+=(driver driver-plain jdupes rdfind)

# run <tool> <folder>: runs one tool once, prints "wall cpu rss_kib groups".
run() {
  local tool=$1 folder=$2 out="$work/out" timing="$work/time"
  case $tool in
    volmira) /usr/bin/time -f '%e %U %S %M' -o "$timing" "$launcher" --duplicates-check "$folder" >"$out" 2>/dev/null || true ;;
    driver) /usr/bin/time -f '%e %U %S %M' -o "$timing" "$bench_driver" "$folder" >"$out" 2>/dev/null || true ;;
    driver-plain) /usr/bin/time -f '%e %U %S %M' -o "$timing" "$bench_driver" --plain "$folder" >"$out" 2>/dev/null || true ;;
    jdupes) /usr/bin/time -f '%e %U %S %M' -o "$timing" jdupes -r -q "$folder" >"$out" 2>/dev/null || true ;;
    rdfind)
      rm -f "$work/results.txt"
      (cd "$work" && /usr/bin/time -f '%e %U %S %M' -o "$timing" rdfind -dryrun true "$folder" >"$out" 2>/dev/null) || true
      ;;
  esac
  local groups
  case $tool in
    volmira | driver | driver-plain) groups=$(sed -n 's/^Found \([0-9]*\) duplicate groups$/\1/p' "$out") ;;
    # Groups are blocks of lines separated by blank lines.
    jdupes) groups=$(awk 'NF { if (!inside) { count++; inside = 1 } } !NF { inside = 0 } END { print count + 0 }' "$out") ;;
    # Every group has exactly one first occurrence in the results file.
    rdfind) groups=$(grep -c '^DUPTYPE_FIRST_OCCURRENCE' "$work/results.txt" || true) ;;
  esac
  # GNU time may put a status line first when the command failed; the figures are on the last line.
  tail -n 1 "$timing" | awk -v g="${groups:-?}" '{ printf "%s %.2f %s %s\n", $1, $2 + $3, $4, g }'
}

results="$work/results.tsv"
for folder in $DATASETS; do
  [ -d "$folder" ] || { echo "skipping missing $folder" >&2; continue; }
  echo "== $folder ($(du -sh "$folder" 2>/dev/null | cut -f1), $(find "$folder" -type f 2>/dev/null | wc -l) files)" >&2
  # Round 0 warms the cache and is not counted.
  for round in $(seq 0 "$RUNS"); do
    for tool in "${tools[@]}"; do
      line=$(run "$tool" "$folder")
      echo "   round $round $tool: $line" >&2
      [ "$round" -gt 0 ] && printf '%s\t%s\t%s\n' "$folder" "$tool" "$line" >>"$results"
    done
  done
done

expected=""
[ -f "$TREE.groups" ] && expected=$(cat "$TREE.groups")
python3 - "$results" "$TREE" "$expected" "$(nproc)" <<'PY'
import statistics, sys
path, tree, expected, cores = sys.argv[1:5]
rows = {}
order = []
for line in open(path):
    folder, tool, figures = line.rstrip("\n").split("\t")
    wall, cpu, rss, groups = figures.split()
    key = (folder, tool)
    if key not in rows:
        rows[key] = []
        order.append(key)
    rows[key].append((float(wall), float(cpu), int(rss), groups))
print("%d cores; medians of %d runs, warm cache" % (int(cores), len(next(iter(rows.values())))))
print("%-28s %-13s %9s %9s %10s %8s" % ("folder", "tool", "wall s", "cpu s", "rss MiB", "groups"))
for folder, tool in order:
    runs = rows[(folder, tool)]
    groups = sorted(set(r[3] for r in runs))
    print("%-28s %-13s %9.2f %9.2f %10.1f %8s" % (
        folder[-28:], tool, statistics.median(r[0] for r in runs), statistics.median(r[1] for r in runs),
        statistics.median(r[2] for r in runs) / 1024, ",".join(groups)))
for folder in dict.fromkeys(f for f, _ in order):
    jd = rows.get((folder, "jdupes"))
    ours = rows.get((folder, "volmira")) or rows.get((folder, "driver"))
    if jd and ours:
        ratio = statistics.median(r[0] for r in ours) / statistics.median(r[0] for r in jd)
        print("%s: volmira wall / jdupes wall = %.2f (goal <= 0.50)" % (folder, ratio))
if expected:
    print("%s: %s groups by construction" % (tree, expected.strip()))
PY
