#!/usr/bin/env bash
# Builds the storeops and packreader tests with ThreadSanitizer into build-tsan/ and runs the print
# queue's and the printer registry's tests, then the resource packs' threads test, under it, several
# times over. An argument replaces the storeops GoogleTest filter.
# Qt is not built with ThreadSanitizer; storeops/tests/tsan.supp names the races it cannot see through.
# Warnings are not errors here: the sanitizer build at -O1 brings false "maybe uninitialized" warnings.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${KIVRA_TSAN_BUILD_DIR:-$root/build-tsan}
filter=${1:-'PrintQueue*:PrintTimeout*:PrinterRegistryTest.*'}

cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -O1 -g" \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread \
  -DKIVRA_BUILD_BENCH=OFF -DKIVRA_WERROR=OFF
cmake --build "$build_dir" --target storeops_tests packreader_tests
TSAN_OPTIONS="halt_on_error=1 suppressions=$root/storeops/tests/tsan.supp" \
  "$build_dir/bin/storeops_tests" --gtest_filter="$filter" --gtest_repeat=10 --gtest_brief=1
TSAN_OPTIONS="halt_on_error=1 suppressions=$root/storeops/tests/tsan.supp" \
  "$build_dir/bin/packreader_tests" --gtest_filter='ResLoaderTest.ThreadsReadingOnePackGetTheirOwnBytes' \
  --gtest_repeat=10 --gtest_brief=1
