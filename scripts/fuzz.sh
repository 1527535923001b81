#!/usr/bin/env bash
# Builds the libFuzzer targets of the login key's masking (toolbox/tests/fuzz/) and of the HTML blob mark's
# check (pageshell/tests/fuzz/) with clang++, under AddressSanitizer and UndefinedBehaviorSanitizer, into
# build-fuzz/, and runs each from its corpus kept in the tree. The main build is g++, which has no
# libFuzzer, so the targets are built here from their own sources.
#
#   scripts/fuzz.sh [runs]             the check CI makes (scripts/sanitize.sh): a fixed seed over the kept
#                                      corpora for a fixed number of runs (about a minute), so the same tree
#                                      gives the same verdict every time. New inputs are thrown away.
#   scripts/fuzz.sh --campaign [secs]  a longer search with a random seed (an hour a target by default; the
#                                      seed is printed). Inputs that find new paths gather in build-fuzz/ for
#                                      the next campaign; a finding is copied into the kept corpus, to be
#                                      mended and committed with it, so that every later check runs it.
# A finding fails the run either way.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${KIVRA_FUZZ_BUILD_DIR:-$root/build-fuzz}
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
# shellcheck disable=SC2046
clang++-14 -std=c++17 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root/pageshell/include" $(pkg-config --cflags Qt5Core) \
  "$root/pageshell/tests/fuzz/html_blob_mark_fuzz.cpp" "$root/pageshell/src/html_blob.cpp" \
  $(pkg-config --libs Qt5Core) -o "$build_dir/html_blob_mark_fuzz"

common=(-max_len=4096 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1)
cd "$build_dir"

# check TARGET KEPT_CORPUS [fuzzer options...]
check() {
  local target=$1 kept=$2
  shift 2
  local scratch
  scratch=$(mktemp -d /tmp/kivra-fuzz-check.XXXXXX)
  # A bound on time too, far above the runs' minute, so that a hang still ends the check.
  local status=0
  "./$target" -seed="$check_seed" -runs="$runs" -max_total_time=1800 "${common[@]}" "$@" \
    -artifact_prefix="$build_dir/" "$scratch" "$kept" || status=$?
  rm -rf "$scratch"
  return "$status"
}

# campaign TARGET KEPT_CORPUS [fuzzer options...]
campaign() {
  local target=$1 kept=$2 seed status=0
  shift 2
  seed=$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')
  echo "fuzz campaign of $target: seed $seed, $seconds seconds"
  mkdir -p "$build_dir/corpus/$target" "$build_dir/findings/$target"
  "./$target" -seed="$seed" -max_total_time="$seconds" "${common[@]}" "$@" \
    -artifact_prefix="$build_dir/findings/$target/" "$build_dir/corpus/$target" "$kept" || status=$?
  shopt -s nullglob
  for finding in "$build_dir/findings/$target"/*; do
    local keep=$kept/finding_$(sha1sum "$finding" | cut -c1-12)
    cp "$finding" "$keep"
    echo "finding kept in the corpus: $keep (seed $seed)" >&2
    rm "$finding"
  done
  return "$status"
}

if [ "$mode" = check ]; then
  runs=${1:-$check_runs}
  run=check
else
  seconds=${1:-3600}
  run=campaign
fi
status=0
"$run" ksid_masking_fuzz "$root/toolbox/tests/fuzz/ksid_corpus" -dict="$root/toolbox/tests/fuzz/ksid.dict" \
  || status=$?
"$run" html_blob_mark_fuzz "$root/pageshell/tests/fuzz/html_blob_corpus" || status=$?
exit "$status"
