#!/usr/bin/env bash
# Builds the libFuzzer targets of the login key's masking (toolbox/tests/fuzz/) and of the HTML blob mark's
# check (pageshell/tests/fuzz/) with clang++, under AddressSanitizer and UndefinedBehaviorSanitizer, into
# build-fuzz/ and runs each from the corpus kept in the tree for a bounded time: 60 seconds, or the first
# argument's. A finding fails the run and leaves the input that found it in build-fuzz/. The main build is
# g++, which has no libFuzzer, so the targets are built here from their own sources.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${KIVRA_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${1:-60}

mkdir -p "$build_dir/corpus"
# shellcheck disable=SC2046
clang++-14 -std=c++17 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root/toolbox/include" -I"$root/toolbox/src" $(pkg-config --cflags Qt5Core) \
  "$root/toolbox/tests/fuzz/ksid_masking_fuzz.cpp" "$root/toolbox/tests/fuzz/ksid_readers.cpp" \
  "$root/toolbox/src/ksid_blanking.cpp" \
  "$root"/toolbox/src/ksid/*.cpp \
  $(pkg-config --libs Qt5Core) -o "$build_dir/ksid_masking_fuzz"

# The frame guard's check of an HTML blob's mark, from pageshell's own source.
mkdir -p "$build_dir/html_blob_corpus"
# shellcheck disable=SC2046
clang++-14 -std=c++17 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root/pageshell/include" $(pkg-config --cflags Qt5Core) \
  "$root/pageshell/tests/fuzz/html_blob_mark_fuzz.cpp" "$root/pageshell/src/html_blob.cpp" \
  $(pkg-config --libs Qt5Core) -o "$build_dir/html_blob_mark_fuzz"

# New inputs go to build-fuzz/corpus; the corpus in the tree stays as it is.
cd "$build_dir"
./html_blob_mark_fuzz -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 html_blob_corpus "$root/pageshell/tests/fuzz/html_blob_corpus"
./ksid_masking_fuzz -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -dict="$root/toolbox/tests/fuzz/ksid.dict" corpus "$root/toolbox/tests/fuzz/ksid_corpus"
