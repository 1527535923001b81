#!/usr/bin/env bash
# Builds the whole tree with AddressSanitizer and UndefinedBehaviorSanitizer (Debug, -O1) into
# build-sanitize/ and runs every test there, under the same services as scripts/test.sh, and without
# arguments also the fuzz check of the login key masking and the HTML blob mark (scripts/fuzz.sh: every
# input of the kept corpora, the same verdict on every run of the same tree). Extra arguments go to ctest
# (for example: -L postway).
#
# A program of ours that meets a memory error or undefined behaviour ends at the report, which fails its
# test. Each program so ended also leaves a note (cmake/sanitizer_death_note.cpp), and the run fails when
# any was left, so a report of a program whose end no test checks (a helper, a program a test only starts)
# fails it too. AddressSanitizer's reports go to files of their own, printed at the end; undefined
# behaviour is reported in the output of the test that ran the program. Reports inside code that is not
# ours and that we cannot mend are named, each with its reason, in scripts/sanitizers/. Leaks are not
# checked: Qt, the web engine and the bus keep process-wide allocations until exit. The web engine runs
# as it is built, with its helper processes uninstrumented.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${KIVRA_SANITIZE_BUILD_DIR:-$root/build-sanitize}

bash "$root/scripts/install-deps.sh"
# shellcheck source=scripts/lib/sanitizer_build.sh
source "$root/scripts/lib/sanitizer_build.sh"
sanitizer_build "$build_dir" address,undefined

services_dir=$(mktemp -d /tmp/kivra-sanitize-services.XXXXXX)
# Tests run programs as other local accounts too: every account may write its reports here.
reports_dir=$(mktemp -d /tmp/kivra-sanitize-reports.XXXXXX)
chmod 1777 "$reports_dir"
# shellcheck source=scripts/lib/services.sh
source "$root/scripts/lib/services.sh"
trap 'stop_services "$services_dir"; rm -rf "$reports_dir"' EXIT
start_xvfb "$services_dir"
start_dbus_session "$services_dir"
start_cupsd "$services_dir"
start_pulseaudio "$services_dir"

suppressions=$root/scripts/sanitizers
export KIVRA_SANITIZER_NOTES=$reports_dir
export ASAN_OPTIONS="detect_leaks=0:log_path=$reports_dir/asan:log_exe_name=1:suppressions=$suppressions/asan.supp"
export UBSAN_OPTIONS="print_stacktrace=1:log_path=$reports_dir/ubsan:log_exe_name=1:suppressions=$suppressions/ubsan.supp"

cd "$build_dir"
status=0
ctest --output-on-failure --timeout 600 -j "$(nproc)" "$@" || status=$?
# The USB print paths' and the print job watcher's tests again, ten times over: a device of one libusb
# scan used after another thread's rescan freed it, or a race of the watcher's thread, shows only now and
# then. The leading `*` takes in the suites of parameterized tests, named `Cases/Suite...`.
if [ "$#" -eq 0 ]; then
  "$build_dir/bin/hostos_tests" --gtest_brief=1 --gtest_repeat=10 \
    --gtest_filter='LibusbPrint*:ChunkLoop*:EndpointChoice*:UsbPrintSupport*:UsbDiscovery*:*PrintJobWatcher*' \
    || status=$?
  # The login key's masking and the HTML blob mark on every input of their kept corpora.
  bash "$root/scripts/fuzz.sh" || status=$?
fi

shopt -s nullglob
ended=("$reports_dir"/ended.*)
reports=("$reports_dir"/asan.*)
if [ "${#ended[@]}" -gt 0 ] || [ "${#reports[@]}" -gt 0 ]; then
  echo "programs ended by a sanitizer: ${#ended[@]}" >&2
  for note in "${ended[@]}"; do
    echo "  $(cat "$note") (pid ${note##*.})" >&2
  done
  for report in "${reports[@]}"; do
    echo "=== $(basename "$report")" >&2
    cat "$report" >&2
  done
  status=1
fi
exit "$status"
