#!/usr/bin/env bash
# Builds the hostos tests with AddressSanitizer into build-asan/ and runs the USB print paths' tests
# under it, several times over: a device of one libusb scan used after another thread's rescan freed it
# is reported here. An argument replaces the GoogleTest filter.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${KIVRA_ASAN_BUILD_DIR:-$root/build-asan}
filter=${1:-'LibusbPrint*:ChunkLoop*:EndpointChoice*:UsbPrintSupport*:UsbDiscovery*:PrintJobWatcher*'}

# shellcheck source=scripts/lib/sanitizer_build.sh
source "$root/scripts/lib/sanitizer_build.sh"
sanitizer_build "$build_dir" address hostos_tests
# Qt and libusb keep process-wide allocations until exit; only memory errors matter here.
ASAN_OPTIONS="halt_on_error=1 detect_leaks=0" \
  "$build_dir/bin/hostos_tests" --gtest_filter="$filter" --gtest_repeat=10 --gtest_brief=1
