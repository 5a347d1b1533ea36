#!/bin/sh
# The user-space work of the passes counted exactly, in instructions a record: the program runs
# under callgrind on the bench's data set at SMALL and LARGE records a file (both files), once
# with standard output redirected to /dev/null and once on an 80x25 tmux pane, and the counts of
# the two sizes are subtracted, so that start-up and the dialogue cancel out. Prints the figures
# against the target, beside the bench's floor loop counted the same way, then the top of the
# per-record profile of each run, and exits 1 when a figure misses the target. The pane's figure
# moves by a few instructions from run to run: its display draws at most 30 frames a second of
# the slowed-down run's own time.
#
#   tools/callgrind_per_record.sh [BUILD_DIR]   (SMALL, LARGE, TARGET and TOP from the environment)
set -eu

build=$(cd "${1:-build}" && pwd)
program=$build/codemend
bench=$build/bench
small=${SMALL:-2000}
large=${LARGE:-50000}
target=${TARGET:-250}
top=${TOP:-16}
records=$((2 * (large - small)))  # records 2..n of each of the two files

for tool in valgrind callgrind_annotate tmux; do
  command -v "$tool" >/dev/null || { echo "callgrind_per_record: $tool is not installed" >&2; exit 2; }
done
[ -x "$program" ] && [ -x "$bench" ] || { echo "callgrind_per_record: build $build first" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/codemend-callgrind-XXXXXX")
socket=codemend-callgrind-$$
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT INT TERM
export LC_ALL=C.UTF-8

# The command line of the program under callgrind, its counts left in $1.
under_callgrind() {
  echo "valgrind --tool=callgrind --callgrind-out-file=$1 --log-file=$1.log $program"
}

# Runs the bench's floor loop (a pread, the compares and a pwrite a record, nothing else) on a
# fresh copy of the data set of $1 records, for the figure to set the program's beside.
run_floor() {
  run=$work/floor-$1
  "$bench" --write-data "$run" "$1"
  valgrind --tool=callgrind --callgrind-out-file="$run/counts" --log-file="$run/counts.log" "$bench" --floor "$run/data"
}

# Runs the program on a fresh copy of the data set of $1 records with standard output redirected.
run_redirected() {
  run=$work/redirected-$1
  "$bench" --write-data "$run" "$1"
  (cd "$run" && $(under_callgrind "$run/counts") <script >/dev/null)
}

# Runs the program on a fresh copy of the data set of $1 records on an 80x25 tmux pane, and checks
# that the pane shows the last record number on both progress rows at the end.
run_on_pane() {
  run=$work/pane-$1
  "$bench" --write-data "$run" "$1"
  tmux -L "$socket" -f /dev/null start-server \; set -g status off \; set -g default-terminal tmux-256color \; \
    new-session -d -x 80 -y 25 "cd '$run' && $(under_callgrind "$run/counts") <script; echo \$? >'$run/ended'; sleep 600"
  while [ ! -f "$run/ended" ]; do sleep 0.2; done
  shown=$(tmux -L "$socket" capture-pane -p -t 0 | sed -n '18p;19p' | tr -s ' ')
  tmux -L "$socket" kill-server
  if [ "$shown" != "$(printf ' %s\n %s' "$1" "$1")" ]; then
    echo "callgrind_per_record: the pane does not show $1 on rows 18 and 19" >&2
    exit 1
  fi
}

# The total instruction count of a run.
total() { sed -n 's/^summary: *//p; s/^totals: *//p' "$1" | head -n 1; }

# Each function's own instructions in a run: "count<TAB>name", the object and file left out.
functions() {
  callgrind_annotate --inclusive=no --threshold=100 --show-percs=no --auto=no "$1" |
    awk '/file:function/ { listing = 1; next }
         listing && /^ *[0-9,]+ / {
           count = $1; gsub(",", "", count)
           $1 = ""; name = substr($0, 2)
           sub(/ \[[^]]*\]$/, "", name); sub(/^[^:]*:/, "", name)
           gsub(/\(anonymous namespace\)::/, "", name); sub(/\(.*$/, "", name)
           own[name] += count
         }
         END { for (name in own) printf "%s\t%s\n", own[name], name }'
}

# The per-record difference of each function between the large and the small run, the top first.
profile() {
  functions "$work/$1-$small/counts" >"$work/$1-small.functions"
  functions "$work/$1-$large/counts" >"$work/$1-large.functions"
  awk -F '\t' -v records="$records" -v top="$top" '
    NR == FNR { small[$2] = $1; next }
    { per = ($1 - small[$2]) / records; if (per >= 0.5) printf "%8.1f  %s\n", per, $2 }
  ' "$work/$1-small.functions" "$work/$1-large.functions" | sort -rn | head -n "$top"
}

status=0
# Prints one run's instructions a record, and with a verdict unless it is the floor's.
figure() {
  per=$(awk -v a="$(total "$work/$1-$small/counts")" -v b="$(total "$work/$1-$large/counts")" -v n="$records" \
    'BEGIN { printf "%.1f", (b - a) / n }')
  if [ "$1" = floor ]; then
    printf '  %-44s %8s\n' "instructions a record, $2" "$per"
    return
  fi
  verdict=$(awk -v per="$per" -v target="$target" 'BEGIN { print per <= target ? "ok" : "MISSED" }')
  [ "$verdict" = ok ] || status=1
  printf '  %-44s %8s  (target <= %s)  %s\n' "instructions a record, $2" "$per" "$target" "$verdict"
}

for n in "$small" "$large"; do
  run_floor "$n"
  run_redirected "$n"
  run_on_pane "$n"
done
echo "callgrind: instructions a record, the runs at $large and at $small records a file subtracted:"
figure floor "the floor loop"
figure redirected "redirected"
figure pane "on the tmux pane"
echo "top of the profile a record, redirected:"
profile redirected
echo "top of the profile a record, on the tmux pane:"
profile pane
exit $status
