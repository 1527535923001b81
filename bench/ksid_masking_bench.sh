#!/usr/bin/env bash
# Measures the login key's masking beside the masking of commit 3f68920, which the masking must cost no more
# than, or of the commit KSID_BENCH_BEFORE names (a change's own base, to see what the change costs): that
# masking's sources are taken from the commit into a temporary folder, renamed into a namespace
# of their own, and built into one program with the masking of the tree and bench/ksid_masking_bench.cpp
# (g++, -O2, as the RelWithDebInfo build). Prints Google Benchmark's table; then runs each row that
# KSID_BENCH_INSTRUCTIONS names alone under callgrind, counting the instructions of the two maskings only,
# which the machine's load does not move; then, for each text and size, the masking's time and
# instructions per character beside those of that commit, and their ratios. Arguments go to the timed run (for
# example: --benchmark_filter=Order); KIVRA_BENCH_WRAPPER runs it under a tool (for example: "perf record
# -g").
#   KSID_BENCH_INSTRUCTIONS   a regular expression over a row's "text/size" (by default the profile request
#                             and the two order shapes with a key from 1 KiB to 1 MiB); empty for none
#   KSID_BENCH_BEFORE         the commit whose masking is measured beside (3f68920 by default)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
replaced_commit=${KSID_BENCH_BEFORE:-3f68920}
counted=${KSID_BENCH_INSTRUCTIONS-'^(ProfileRequest/0|(Order|ItemsOrder)/(1024|16384|102400|1048576))$'}
work=$(mktemp -d /tmp/kivra-ksid-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

# The replaced masking: its header as replaced_masking/ksid_blanking.h, its sources under src/, all in the
# namespace replaced_masking.
mkdir -p "$work/replaced/include/replaced_masking" "$work/replaced/src/ksid" "$work/objects" "$work/counts"
rename_namespace() {
  sed -e 's/namespace toolbox/namespace replaced_masking/g' -e 's/toolbox::/replaced_masking::/g' \
    -e 's|toolbox/ksid_blanking.h|replaced_masking/ksid_blanking.h|g'
}
git -C "$root" show "$replaced_commit:toolbox/include/toolbox/ksid_blanking.h" | rename_namespace \
  > "$work/replaced/include/replaced_masking/ksid_blanking.h"
git -C "$root" show "$replaced_commit:toolbox/src/ksid_blanking.cpp" | rename_namespace \
  > "$work/replaced/src/ksid_blanking.cpp"
for file in $(git -C "$root" ls-tree --name-only "$replaced_commit" toolbox/src/ksid/); do
  git -C "$root" show "$replaced_commit:$file" | rename_namespace > "$work/replaced/src/ksid/$(basename "$file")"
done

# shellcheck disable=SC2207
qt=($(pkg-config --cflags Qt5Core))
flags=(-std=c++17 -O2 -g -DNDEBUG -fPIC -Wall -Wextra "${qt[@]}")
for source in "$work"/replaced/src/ksid_blanking.cpp "$work"/replaced/src/ksid/*.cpp; do
  g++ "${flags[@]}" -I"$work/replaced/include" -I"$work/replaced/src" -c "$source" \
    -o "$work/objects/replaced_$(basename "$source" .cpp).o"
done
for source in "$root"/toolbox/src/ksid_*.cpp "$root"/toolbox/src/ksid/*.cpp; do
  g++ "${flags[@]}" -I"$root/toolbox/include" -I"$root/toolbox/src" -c "$source" \
    -o "$work/objects/$(basename "$source" .cpp).o"
done
# shellcheck disable=SC2046
g++ "${flags[@]}" -I"$root/toolbox/include" -I"$work/replaced/include" "$root/bench/ksid_masking_bench.cpp" \
  "$work"/objects/*.o $(pkg-config --libs Qt5Core) -lbenchmark -lbenchmark_main -lpthread \
  -o "$work/ksid_masking_bench"

# shellcheck disable=SC2086
${KIVRA_BENCH_WRAPPER:-} "$work/ksid_masking_bench" --benchmark_out="$work/figures.json" --benchmark_out_format=json "$@"

# Each row to count runs alone under callgrind, which counts inside the two maskings only; the bench writes
# out the counts of each run of the row, and the last run is the one it reports.
if [ -n "$counted" ]; then
  python3 - "$work/figures.json" "$counted" > "$work/counted_rows" <<'PYTHON'
import json, re, sys
for row in json.load(open(sys.argv[1]))["benchmarks"]:
    kind, _, text_and_size = row["name"].partition("/")
    if kind in ("masked", "maskedAsBefore") and re.search(sys.argv[2], text_and_size):
        print(row["name"])
PYTHON
  number=0
  while read -r row; do
    number=$((number + 1))
    mkdir -p "$work/counts/$number"
    valgrind --tool=callgrind --callgrind-out-file="$work/counts/$number/out" --collect-atstart=no \
      --toggle-collect='toolbox::maskKsid(*' --toggle-collect='replaced_masking::maskKsid(*' \
      "$work/ksid_masking_bench" --benchmark_filter="^$row\$" --benchmark_min_time=0.05 \
      --benchmark_out="$work/counts/$number/run.json" --benchmark_out_format=json \
      > /dev/null 2> "$work/counts/$number/valgrind.log"
    echo "instructions counted: $row" >&2
  done < "$work/counted_rows"
fi

# For each text and size: the masking's time and instructions per character, and those of the masking of
# the commit measured beside on the same text.
python3 - "$work/figures.json" "$work/counts" "$replaced_commit" <<'PYTHON'
import glob, json, os, sys
rows = {}
def figures_of(name):
    kind, text, size = name.split("/")[:3]
    return rows.setdefault((text, int(size)), {}), kind
for row in json.load(open(sys.argv[1]))["benchmarks"]:
    if row["name"].split("/")[0] in ("masked", "maskedAsBefore"):
        figures, kind = figures_of(row["name"])
        figures[kind] = row["per_char"] * 1e9
        figures["chars"] = int(row["chars"])
for folder in glob.glob(os.path.join(sys.argv[2], "*")):
    run = json.load(open(os.path.join(folder, "run.json")))["benchmarks"][0]
    last = max(glob.glob(os.path.join(folder, "out.*")), key=lambda path: int(path.rsplit(".", 1)[1]))
    totals = next(int(line.split()[1]) for line in open(last) if line.startswith("totals:"))
    figures, kind = figures_of(run["name"])
    figures[kind + "_ir"] = totals / (run["iterations"] * run["chars"])
before = sys.argv[3][:9]
print("\n%-16s %9s %9s %9s %6s %9s %9s %6s" % ("text", "chars", "ns/char", before, "ratio", "Ir/char",
                                               before, "ratio"))
for (text, size), figures in sorted(rows.items()):
    if "masked" not in figures or "maskedAsBefore" not in figures:
        continue
    line = "%-16s %9d %9.2f %9.2f %6.2f" % (text, figures["chars"], figures["masked"],
                                            figures["maskedAsBefore"],
                                            figures["masked"] / figures["maskedAsBefore"])
    if "masked_ir" in figures and "maskedAsBefore_ir" in figures:
        line += " %9.1f %9.1f %6.2f" % (figures["masked_ir"], figures["maskedAsBefore_ir"],
                                        figures["masked_ir"] / figures["maskedAsBefore_ir"])
    print(line)
PYTHON
