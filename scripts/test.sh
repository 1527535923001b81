#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, starts the services the tests need
# (a private X server, a private session bus, a private CUPS daemon, a private sound server) and runs every test through CTest.
# Extra arguments go to ctest (for example: -L toolbox, -R Json).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${KIVRA_BUILD_DIR:-$root/build}

bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"

services_dir=$(mktemp -d /tmp/kivra-test-services.XXXXXX)
# shellcheck source=scripts/lib/services.sh
source "$root/scripts/lib/services.sh"
trap 'stop_services "$services_dir"' EXIT
start_xvfb "$services_dir"
start_dbus_session "$services_dir"
start_cupsd "$services_dir"
start_pulseaudio "$services_dir"

cd "$build_dir"
ctest --output-on-failure --timeout 600 -j "$(nproc)" "$@"
