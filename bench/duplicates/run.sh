#!/usr/bin/env bash
# Times the duplicate finder against jdupes and rdfind on two generated
# duplicate-heavy trees, warm cache, runs interleaved, on 2 CPUs and on all of
# them (taskset), prints the ratio to jdupes for each, then how long a Move to
# Trash asked during a comparison waits on one CPU. jdupes and rdfind are
# installed from Debian when missing.
#
#   bench/duplicates/run.sh [runs]
#
# Environment: BUILD_DIR (default <repo>/build), RUNS (default 5),
# TREE (default <repo>/bench/out/dups-tree, the "mixed" profile) and
# LOOKALIKE_TREE (default <repo>/bench/out/dups-lookalike), generated when
# missing; DATASETS (space-separated folders; default "$TREE $LOOKALIKE_TREE",
# add /usr/share for a real tree); CPUS (default "2 <all>"); BASELINE (the
# launcher of a previous build, timed in the same rounds as "baseline").
# Reports medians of wall time, CPU time (user + system) and peak RSS, and the
# number of duplicate groups each tool found.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
BUILD_DIR=${BUILD_DIR:-$repo/build}
RUNS=${RUNS:-${1:-5}}
TREE=${TREE:-$repo/bench/out/dups-tree}
LOOKALIKE_TREE=${LOOKALIKE_TREE:-$repo/bench/out/dups-lookalike}
DATASETS=${DATASETS:-"$TREE $LOOKALIKE_TREE"}
CPUS=${CPUS:-"2 $(nproc)"}

missing=()
for tool in jdupes rdfind; do command -v "$tool" >/dev/null || missing+=("$tool"); done
if [ ${#missing[@]} -gt 0 ] && command -v apt-get >/dev/null; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "installing ${missing[*]}" >&2
  $sudo apt-get update -qq >/dev/null
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
for tool in jdupes rdfind taskset /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

if [ ! -f "$BUILD_DIR/build.ninja" ] && [ ! -f "$BUILD_DIR/Makefile" ]; then
  cmake -S "$repo" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD_DIR" --target volmira_duplicates_bench volmira_trash_delay_bench >/dev/null
cmake --build "$BUILD_DIR" --target volmira >/dev/null 2>&1 || true
bench_driver="$BUILD_DIR/bench/duplicates/volmira_duplicates_bench"
delay_bench="$BUILD_DIR/bench/duplicates/volmira_trash_delay_bench"
launcher="$BUILD_DIR/src/launcher/volmira"

for pair in "mixed:$TREE" "lookalike:$LOOKALIKE_TREE"; do
  profile=${pair%%:*} folder=${pair#*:}
  if [ ! -d "$folder" ] || [ ! -f "$folder.groups" ]; then
    mkdir -p "$(dirname "$folder")"
    python3 "$here/generate.py" --profile "$profile" "$folder"
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The launcher's check is used once it exists; the bench driver always runs.
tools=()
probe="$work/probe"
mkdir -p "$probe"
if [ -x "$launcher" ] && "$launcher" --duplicates-check "$probe" 2>/dev/null | grep -q '^Found 0 duplicate groups$'; then
  tools+=(volmira)
fi
if [ -n "${BASELINE:-}" ]; then
  [ -x "$BASELINE" ] || { echo "BASELINE is not an executable: $BASELINE" >&2; exit 1; }
  tools+=(baseline)
fi
tools+=(driver driver-plain jdupes rdfind)

# run <tool> <folder> <cpus>: runs one tool once on the first <cpus> CPUs,
# prints "wall cpu rss_kib groups".
run() {
  local tool=$1 folder=$2 cpus=$3 out="$work/out" timing="$work/time"
  local timed=(taskset -c "0-$((cpus - 1))" /usr/bin/time -f '%e %U %S %M' -o "$timing")
  case $tool in
    volmira) "${timed[@]}" "$launcher" --duplicates-check "$folder" >"$out" 2>/dev/null || true ;;
    baseline) "${timed[@]}" "$BASELINE" --duplicates-check "$folder" >"$out" 2>/dev/null || true ;;
    driver) "${timed[@]}" "$bench_driver" "$folder" >"$out" 2>/dev/null || true ;;
    driver-plain) "${timed[@]}" "$bench_driver" --plain "$folder" >"$out" 2>/dev/null || true ;;
    jdupes) "${timed[@]}" jdupes -r -q "$folder" >"$out" 2>/dev/null || true ;;
    rdfind)
      rm -f "$work/results.txt"
      (cd "$work" && "${timed[@]}" rdfind -dryrun true "$folder" >"$out" 2>/dev/null) || true
      ;;
  esac
  local groups
  case $tool in
    volmira | baseline | driver | driver-plain) groups=$(sed -n 's/^Found \([0-9]*\) duplicate groups$/\1/p' "$out") ;;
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
    for cpus in $CPUS; do
      for tool in "${tools[@]}"; do
        line=$(run "$tool" "$folder" "$cpus")
        echo "   round $round $cpus CPUs $tool: $line" >&2
        [ "$round" -gt 0 ] && printf '%s\t%s\t%s\t%s\n' "$folder" "$cpus" "$tool" "$line" >>"$results"
      done
    done
  done
done

expected=()
for folder in $DATASETS; do
  [ -f "$folder.groups" ] && expected+=("$folder=$(cat "$folder.groups")")
done
python3 - "$results" "${expected[@]}" <<'PY'
import statistics, sys
path = sys.argv[1]
expected = dict(item.rsplit("=", 1) for item in sys.argv[2:])
rows = {}
order = []
for line in open(path):
    folder, cpus, tool, figures = line.rstrip("\n").split("\t")
    wall, cpu, rss, groups = figures.split()
    key = (folder, int(cpus), tool)
    if key not in rows:
        rows[key] = []
        order.append(key)
    rows[key].append((float(wall), float(cpu), int(rss), groups))
print("medians of %d runs, warm cache" % len(next(iter(rows.values()))))
print("%-24s %5s %-13s %9s %9s %10s %8s" % ("folder", "CPUs", "tool", "wall s", "cpu s", "rss MiB", "groups"))
for folder, cpus, tool in order:
    runs = rows[(folder, cpus, tool)]
    groups = sorted(set(r[3] for r in runs))
    print("%-24s %5d %-13s %9.3f %9.2f %10.1f %8s" % (
        folder[-24:], cpus, tool, statistics.median(r[0] for r in runs), statistics.median(r[1] for r in runs),
        statistics.median(r[2] for r in runs) / 1024, ",".join(groups)))
print()
print("ratio to jdupes (wall, medians); goal <= 0.50 on 2 CPUs, <= 0.17 on all")
print("%-24s %5s %9s %9s %7s %8s %10s %7s" % ("folder", "CPUs", "volmira s", "jdupes s", "ratio", "goal",
                                             "baseline s", "ratio"))
for folder, cpus in dict.fromkeys((f, c) for f, c, _ in order):
    jd = rows.get((folder, cpus, "jdupes"))
    ours = rows.get((folder, cpus, "volmira")) or rows.get((folder, cpus, "driver"))
    before = rows.get((folder, cpus, "baseline"))
    if jd and ours:
        mine = statistics.median(r[0] for r in ours)
        theirs = statistics.median(r[0] for r in jd)
        goal = 0.50 if cpus <= 2 else 0.17
        ratio = mine / theirs
        line = "%-24s %5d %9.3f %9.3f %7.2f %8s" % (folder[-24:], cpus, mine, theirs, ratio,
                                                  "ok" if ratio <= goal else "MISSED")
        if before:
            previous = statistics.median(r[0] for r in before)
            line += " %10.3f %7.2f" % (previous, previous / theirs)
        print(line)
for folder, count in expected.items():
    print("%s: %s groups by construction" % (folder, count.strip()))
PY

# A Move to Trash asked during a comparison, on one CPU.
taskset -c 0 "$delay_bench"
