#!/usr/bin/env bash
# Builds the hostos tests with AddressSanitizer into build-asan/ and runs the USB print paths' tests
# under it, several times over: a device of one libusb scan used after another thread's rescan freed it
# is reported here. An argument replaces the GoogleTest filter.
# Warnings are not errors here: the sanitizer build at -O1 brings false "maybe uninitialized" warnings.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${KIVRA_ASAN_BUILD_DIR:-$root/build-asan}
filter=${1:-'LibusbPrint*:ChunkLoop*:EndpointChoice*:UsbPrintSupport*:UsbDiscovery*:PrintJobWatcher*'}

cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="-fsanitize=address -fno-omit-frame-pointer -O1 -g" \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address \
  -DKIVRA_BUILD_BENCH=OFF -DKIVRA_WERROR=OFF
cmake --build "$build_dir" --target hostos_tests
# Qt and libusb keep process-wide allocations until exit; only memory errors matter here.
ASAN_OPTIONS="halt_on_error=1 detect_leaks=0" \
  "$build_dir/bin/hostos_tests" --gtest_filter="$filter" --gtest_repeat=10 --gtest_brief=1
