#!/usr/bin/env bash
# Scan benchmark: `volmira --check` against du, ncdu and gdu on one generated
# tree. Rounds are interleaved (each round runs every tool once, in a rotating
# order) after one warm-up pass, so all tools see the same warm caches.
#
# Usage: bench/scan/run.sh [TREE]
#   TREE      default bench/out/scan-tree (generated or reused)
# Environment:
#   ROUNDS=5        measured rounds
#   ENTRIES=1000000 size of the generated tree
#   THREADS=N       scanner threads of volmira (VOLMIRA_SCAN_THREADS)
#   CORES=N         pin every tool to CPUs 0..N-1 with taskset (CORES=2
#                   emulates a 2-core machine)
#   VOLMIRA=path    binary to measure (default build/src/launcher/volmira)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
tree=${1:-$repo/bench/out/scan-tree}
rounds=${ROUNDS:-5}
entries=${ENTRIES:-1000000}
volmira=${VOLMIRA:-$repo/build/src/launcher/volmira}

for tool in du taskset python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
# The peers beyond du are compared when installed.
tools=(volmira du)
for tool in ncdu gdu; do
  if command -v "$tool" >/dev/null; then tools+=("$tool"); else echo "not installed, left out: $tool" >&2; fi
done

if [[ ! -x $volmira ]]; then
  echo "building $volmira"
  cmake -S "$repo" -B "$repo/build" -G Ninja >/dev/null
  cmake --build "$repo/build" --target volmira
fi

pin=()
cores_text="all ($(nproc))"
if [[ -n ${CORES:-} ]]; then
  if (( CORES < 1 || CORES > $(nproc) )); then
    echo "CORES must be between 1 and $(nproc)" >&2; exit 1
  fi
  pin=(taskset -c "0-$((CORES - 1))")
  cores_text="$CORES (taskset -c 0-$((CORES - 1)))"
fi
volmira_env=()
threads_text="default"
if [[ -n ${THREADS:-} ]]; then
  volmira_env=(env "VOLMIRA_SCAN_THREADS=$THREADS")
  threads_text="$THREADS"
elif [[ -n ${VOLMIRA_SCAN_THREADS:-} ]]; then
  threads_text="$VOLMIRA_SCAN_THREADS (from the environment)"
fi

mkdir -p "$(dirname "$tree")"
python3 "$here/generate.py" --entries "$entries" "$tree"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
results=$work/results

echo "warming the cache"
found=$(find "$tree" -xdev | wc -l)
du_bytes=$(du -sx -B1 "$tree" | cut -f1)
"${volmira_env[@]}" "$volmira" --check "$tree" >"$work/check"
# "Scanned N entries, X allocated bytes, Y unreadable"
read -r _ volmira_entries _ volmira_bytes _ _ volmira_denied _ <"$work/check"
if [[ ! $volmira_entries =~ ^[0-9]+$ || ! $volmira_bytes =~ ^[0-9]+$ ]]; then
  echo "unexpected output of volmira --check: $(cat "$work/check")" >&2; exit 1
fi

timing=(/usr/bin/time -f "%e %U %S %M" -o "$work/time")

# ncdu keeps its whole tree in memory only in its browser: with -o it writes
# the export while scanning and holds little (measured here: about a third of
# the browser's peak on a small tree). So ncdu runs in its browser mode under a
# pseudo-terminal, with -0 so that nothing is drawn while scanning, and is
# quit with "q" as soon as the browser appears.
run_tool() {
  local tool=$1
  case $tool in
    volmira)
      "${pin[@]}" "${timing[@]}" "${volmira_env[@]}" "$volmira" --check "$tree" >"$work/out"
      if [[ $(cat "$work/out") != "$(cat "$work/check")" ]]; then
        echo "volmira's answer changed: $(cat "$work/out")" >&2
      fi ;;
    du)
      "${pin[@]}" "${timing[@]}" du -sx -B1 "$tree" >"$work/out" ;;
    ncdu)
      python3 "$here/ncdu_pty.py" "${pin[@]}" "${timing[@]}" \
        ncdu --ignore-config -0 -x "$tree" >/dev/null ;;
    gdu)
      "${pin[@]}" "${timing[@]}" gdu -n -p -x -s --no-prefix "$tree" >"$work/out" ;;
  esac
  echo "$tool $(cat "$work/time")" >>"$results"
}

# One unmeasured pass of every tool warms the cache for each of them.
for tool in "${tools[@]}"; do run_tool "$tool"; done
: >"$results"
for ((round = 0; round < rounds; round++)); do
  printf 'round %d/%d:' "$((round + 1))" "$rounds"
  for ((i = 0; i < ${#tools[@]}; i++)); do
    tool=${tools[(i + round) % ${#tools[@]}]}
    printf ' %s' "$tool"
    run_tool "$tool"
  done
  echo
done

python3 "$here/summarize.py" "$results" \
  --entries "$volmira_entries" --found "$found" \
  --volmira-bytes "$volmira_bytes" --du-bytes "$du_bytes" \
  --denied "$volmira_denied" --rounds "$rounds" \
  --cores "$cores_text" --threads "$threads_text" --tree "$tree"
