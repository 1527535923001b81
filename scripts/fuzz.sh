#!/usr/bin/env bash
# Builds the libFuzzer targets of the login key's masking, of the log's bounded copy of a text and of the
# bound of a stored text (toolbox/tests/fuzz/) and of the HTML blob mark's check and the bridge's reading
# of a blob's type (pageshell/tests/fuzz/) with clang++, under AddressSanitizer and
# UndefinedBehaviorSanitizer, into build-fuzz/, and runs each on its corpus kept in the tree. The main
# build is g++, which has no
# libFuzzer, so the targets are built here from their own sources.
#
#   scripts/fuzz.sh                    the check CI makes (scripts/sanitize.sh): every input of the kept
#                                      corpora, once each, so the same tree gives the same verdict every
#                                      time. libFuzzer's mutations are not reproducible even with a fixed
#                                      seed (what they grow depends on addresses and timing), so they stay
#                                      out of the check.
#   scripts/fuzz.sh --campaign [secs]  a search with a random seed (an hour a target by default; the seed is
#                                      printed). A finding is copied into the kept corpus, to be mended and
#                                      committed with it; the inputs that reach code the kept corpus does
#                                      not are added to it too, so that every later check runs them.
# A finding fails the run either way.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${KIVRA_FUZZ_BUILD_DIR:-$root/build-fuzz}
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
  "$root/toolbox/tests/fuzz/ksid_oracle.cpp" \
  "$root"/toolbox/src/ksid_*.cpp \
  "$root"/toolbox/src/ksid/*.cpp \
  $(pkg-config --libs Qt5Core) -o "$build_dir/ksid_masking_fuzz"
# shellcheck disable=SC2046
clang++-14 -std=c++17 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root/toolbox/include" -I"$root/toolbox/src" $(pkg-config --cflags Qt5Core) \
  "$root/toolbox/tests/fuzz/log_bound_fuzz.cpp" "$root/toolbox/src/log/value_text.cpp" \
  $(pkg-config --libs Qt5Core) -o "$build_dir/log_bound_fuzz"
# shellcheck disable=SC2046
clang++-14 -std=c++17 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root/toolbox/include" -I"$root/common/include" $(pkg-config --cflags Qt5Core) \
  "$root/toolbox/tests/fuzz/stored_text_fuzz.cpp" "$root/toolbox/src/json_document.cpp" \
  "$root/toolbox/src/json_value.cpp" "$root"/common/src/*.cpp \
  $(pkg-config --libs Qt5Core) -o "$build_dir/stored_text_fuzz"
# shellcheck disable=SC2046
clang++-14 -std=c++17 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root/pageshell/include" $(pkg-config --cflags Qt5Core) \
  "$root/pageshell/tests/fuzz/html_blob_mark_fuzz.cpp" "$root/pageshell/src/html_blob.cpp" \
  $(pkg-config --libs Qt5Core) -o "$build_dir/html_blob_mark_fuzz"
# shellcheck disable=SC2046
clang++-14 -std=c++17 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -DPAGESHELL_SOURCE_DIR="\"$root/pageshell\"" $(pkg-config --cflags Qt5Qml) \
  "$root/pageshell/tests/fuzz/html_type_fuzz.cpp" \
  $(pkg-config --libs Qt5Qml) -o "$build_dir/html_type_fuzz"

common=(-max_len=4096 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1)
export LSAN_OPTIONS="suppressions=$root/scripts/sanitizers/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
cd "$build_dir"

# check TARGET KEPT_CORPUS [fuzzer options...]
check() {
  local target=$1 kept=$2
  shift 2
  "./$target" -runs=0 "${common[@]}" "$@" -artifact_prefix="$build_dir/" "$kept"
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
  # What the search reached that the kept corpus does not joins it (libFuzzer adds only such inputs).
  "./$target" -merge=1 "${common[@]}" "$@" "$kept" "$build_dir/corpus/$target" || status=$?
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
  run=check
else
  seconds=${1:-3600}
  run=campaign
fi
status=0
"$run" ksid_masking_fuzz "$root/toolbox/tests/fuzz/ksid_corpus" -dict="$root/toolbox/tests/fuzz/ksid.dict" \
  || status=$?
"$run" log_bound_fuzz "$root/toolbox/tests/fuzz/log_bound_corpus" || status=$?
"$run" stored_text_fuzz "$root/toolbox/tests/fuzz/stored_text_corpus" || status=$?
"$run" html_blob_mark_fuzz "$root/pageshell/tests/fuzz/html_blob_corpus" || status=$?
# The JavaScript engine it runs the script in keeps its heap to the end of the process: no leak checks.
ASAN_OPTIONS=detect_leaks=0 "$run" html_type_fuzz "$root/pageshell/tests/fuzz/html_type_corpus" || status=$?
exit "$status"
