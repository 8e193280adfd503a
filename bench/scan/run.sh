#!/usr/bin/env bash
# Scan benchmark: `volmira --check` against a floor walker (a plain
# multi-threaded fstatat walk with volmira's thread count, built here from
# floor.c), du, ncdu and gdu on one generated tree, on 2 CPUs and on all of
# them. Rounds are interleaved (each round runs every tool once per CPU
# setting, in a rotating order) after one warm-up pass, so all tools see the
# same warm caches. One table per CPU setting: wall and CPU medians, peak RSS
# and bytes per entry, the ratio to the floor and to du's CPU time.
#
# Usage: bench/scan/run.sh [TREE]
#   TREE      default bench/out/scan-tree (generated or reused)
# Environment:
#   ROUNDS=5        measured rounds
#   ENTRIES=1000000 size of the generated tree
#   THREADS=N       scanner threads of volmira (VOLMIRA_SCAN_THREADS), and of the floor walker
#   CPUS="2 all"    CPU settings: N pins every tool to CPUs 0..N-1 with taskset, "all" pins nothing
#   CORES=N         the same as CPUS=N
#   VOLMIRA=path    binary to measure (default build/src/launcher/volmira)
#   VOLMIRA_OLD=path  a previous build, measured interleaved as "previous"
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
tree=${1:-$repo/bench/out/scan-tree}
rounds=${ROUNDS:-5}
entries=${ENTRIES:-1000000}
volmira=${VOLMIRA:-$repo/build/src/launcher/volmira}

for tool in du taskset python3 /usr/bin/time cc; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
# The peers beyond du are compared when installed.
tools=(volmira)
if [[ -n ${VOLMIRA_OLD:-} ]]; then tools+=(previous); fi
tools+=(floor du)
for tool in ncdu gdu; do
  if command -v "$tool" >/dev/null; then tools+=("$tool"); else echo "not installed, left out: $tool" >&2; fi
done

if [[ ! -x $volmira ]]; then
  echo "building $volmira"
  cmake -S "$repo" -B "$repo/build" -G Ninja >/dev/null
  cmake --build "$repo/build" --target volmira
fi

cpu_settings=(${CPUS:-${CORES:-2 all}})
for setting in "${cpu_settings[@]}"; do
  if [[ $setting != all ]] && (( setting < 1 || setting > $(nproc) )); then
    echo "a CPU setting must be \"all\" or between 1 and $(nproc): $setting" >&2; exit 1
  fi
done
# taskset arguments of a setting.
pin_of() {
  if [[ $1 == all ]]; then echo ""; else echo "taskset -c 0-$(($1 - 1))"; fi
}
cpus_of() {
  if [[ $1 == all ]]; then nproc; else echo "$1"; fi
}
# volmira's default walk threads on so many CPUs: one more on small machines, at most 16.
threads_on() {
  if [[ -n ${THREADS:-} ]]; then echo "$THREADS"; return; fi
  if [[ -n ${VOLMIRA_SCAN_THREADS:-} ]]; then echo "$VOLMIRA_SCAN_THREADS"; return; fi
  local n=$1
  (( n <= 4 )) && n=$((n + 1))
  (( n > 16 )) && n=16
  echo "$n"
}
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
# A file system that allocates on writeback (ext4, XFS) changes a fresh tree's
# block counts until its data is written: measure the written tree.
sync

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
results=$work/results
floor=$work/floor
cc -O2 -pthread -o "$floor" "$here/floor.c"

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
  local tool=$1 setting=$2
  local pin
  read -r -a pin <<<"$(pin_of "$setting")"
  case $tool in
    volmira | previous)
      local binary=$volmira
      [[ $tool == previous ]] && binary=$VOLMIRA_OLD
      "${pin[@]}" "${timing[@]}" "${volmira_env[@]}" "$binary" --check "$tree" >"$work/out"
      if [[ $(cat "$work/out") != "$(cat "$work/check")" ]]; then
        echo "$tool's answer differs: $(cat "$work/out")" >&2
      fi ;;
    floor)
      "${pin[@]}" "${timing[@]}" "$floor" "$(threads_on "$(cpus_of "$setting")")" "$tree" >"$work/out"
      read -r floor_entries _ <"$work/out"
      if [[ $floor_entries != "$volmira_entries" ]]; then
        echo "the floor walker listed $floor_entries entries, volmira $volmira_entries" >&2
      fi ;;
    du)
      "${pin[@]}" "${timing[@]}" du -sx -B1 "$tree" >"$work/out" ;;
    ncdu)
      python3 "$here/ncdu_pty.py" "${pin[@]}" "${timing[@]}" \
        ncdu --ignore-config -0 -x "$tree" >/dev/null ;;
    gdu)
      "${pin[@]}" "${timing[@]}" gdu -n -p -x -s --no-prefix "$tree" >"$work/out" ;;
  esac
  echo "$setting $tool $(cat "$work/time")" >>"$results"
}

# One unmeasured pass of every tool warms the cache for each of them.
for tool in "${tools[@]}"; do run_tool "$tool" all; done
: >"$results"
for ((round = 0; round < rounds; round++)); do
  printf 'round %d/%d:' "$((round + 1))" "$rounds"
  for setting in "${cpu_settings[@]}"; do
    for ((i = 0; i < ${#tools[@]}; i++)); do
      tool=${tools[(i + round) % ${#tools[@]}]}
      printf ' %s@%s' "$tool" "$setting"
      run_tool "$tool" "$setting"
    done
  done
  echo
done

for setting in "${cpu_settings[@]}"; do
  if [[ $setting == all ]]; then cores_text="all ($(nproc))"; else cores_text="$setting ($(pin_of "$setting"))"; fi
  python3 "$here/summarize.py" "$results" --setting "$setting" \
    --entries "$volmira_entries" --found "$found" \
    --volmira-bytes "$volmira_bytes" --du-bytes "$du_bytes" \
    --denied "$volmira_denied" --rounds "$rounds" \
    --cores "$cores_text" --threads "$threads_text, floor walker $(threads_on "$(cpus_of "$setting")")" --tree "$tree"
done
