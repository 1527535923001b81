#!/usr/bin/env bash
# Builds the libFuzzer target of the login key's masking (toolbox/tests/fuzz/) with clang++, under
# AddressSanitizer and UndefinedBehaviorSanitizer, into build-fuzz/, and runs it from the corpus kept in the
# tree. The main build is g++, which has no libFuzzer, so the target is built here from the masking's own
# sources.
#
#   scripts/fuzz.sh [runs]             the check CI makes (scripts/sanitize.sh): a fixed seed over the kept
#                                      corpus for a fixed number of runs (about a minute), so the same tree
#                                      gives the same verdict every time. New inputs are thrown away.
#   scripts/fuzz.sh --campaign [secs]  a longer search with a random seed (an hour by default; the seed is
#                                      printed). Inputs that find new paths gather in build-fuzz/corpus for
#                                      the next campaign; a finding is copied into the kept corpus, to be
#                                      mended and committed with it, so that every later check runs it.
# A finding fails the run either way.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${KIVRA_FUZZ_BUILD_DIR:-$root/build-fuzz}
kept_corpus=$root/toolbox/tests/fuzz/ksid_corpus
# The check's seed and length: change them only with a run that passes on the tree.
check_seed=57
check_runs=${KIVRA_FUZZ_CHECK_RUNS:-150000}

mode=check
if [ "${1:-}" = "--campaign" ]; then
  mode=campaign
  shift
fi

mkdir -p "$build_dir"
# shellcheck disable=SC2046
clang++-14 -std=c++17 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root/toolbox/include" -I"$root/toolbox/src" $(pkg-config --cflags Qt5Core) \
  "$root/toolbox/tests/fuzz/ksid_masking_fuzz.cpp" "$root/toolbox/tests/fuzz/ksid_readers.cpp" \
  "$root"/toolbox/src/ksid_*.cpp \
  "$root"/toolbox/src/ksid/*.cpp \
  $(pkg-config --libs Qt5Core) -o "$build_dir/ksid_masking_fuzz"

common=(-max_len=4096 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
  -dict="$root/toolbox/tests/fuzz/ksid.dict")
cd "$build_dir"

if [ "$mode" = check ]; then
  runs=${1:-$check_runs}
  scratch=$(mktemp -d /tmp/kivra-fuzz-check.XXXXXX)
  trap 'rm -rf "$scratch"' EXIT
  # A bound on time too, far above the runs' minute, so that a hang still ends the check.
  ./ksid_masking_fuzz -seed="$check_seed" -runs="$runs" -max_total_time=1800 "${common[@]}" \
    -artifact_prefix="$build_dir/" "$scratch" "$kept_corpus"
  exit 0
fi

seconds=${1:-3600}
seed=$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')
echo "fuzz campaign: seed $seed, $seconds seconds"
mkdir -p "$build_dir/corpus" "$build_dir/findings"
status=0
./ksid_masking_fuzz -seed="$seed" -max_total_time="$seconds" "${common[@]}" \
  -artifact_prefix="$build_dir/findings/" "$build_dir/corpus" "$kept_corpus" || status=$?
shopt -s nullglob
for finding in "$build_dir"/findings/*; do
  kept=$kept_corpus/finding_$(sha1sum "$finding" | cut -c1-12)
  cp "$finding" "$kept"
  echo "finding kept in the corpus: $kept (seed $seed)" >&2
  rm "$finding"
done
exit "$status"
