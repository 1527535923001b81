#!/usr/bin/env bash
# Builds the storeops, packreader and main program state tests with ThreadSanitizer into build-tsan/ and
# runs the print queue's and the printer registry's tests, the resource packs' threads test and the main
# window pointer's test (set on the GUI thread, read on the page-call thread) under it, several times
# over. An argument replaces the storeops GoogleTest filter.
# Qt is not built with ThreadSanitizer; storeops/tests/tsan.supp names the races it cannot see through.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${KIVRA_TSAN_BUILD_DIR:-$root/build-tsan}
filter=${1:-'PrintQueue*:PrintTimeout*:PrinterRegistryTest.*'}

# shellcheck source=scripts/lib/sanitizer_build.sh
source "$root/scripts/lib/sanitizer_build.sh"
sanitizer_build "$build_dir" thread storeops_tests packreader_tests appglobal_tests
export TSAN_OPTIONS="halt_on_error=1 suppressions=$root/storeops/tests/tsan.supp"
"$build_dir/bin/storeops_tests" --gtest_filter="$filter" --gtest_repeat=10 --gtest_brief=1
"$build_dir/bin/packreader_tests" --gtest_filter='ResLoaderTest.ThreadsReadingOnePackGetTheirOwnBytes' \
  --gtest_repeat=10 --gtest_brief=1
"$build_dir/bin/appglobal_tests" --gtest_repeat=3 --gtest_brief=1
