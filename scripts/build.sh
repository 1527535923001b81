#!/usr/bin/env bash
# Configures and builds the whole tree into build/ (Ninja). scripts/run.sh and scripts/test.sh both
# build through here with the same options, so switching between them rebuilds nothing. Extra
# arguments go to CMake's configure step.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${KIVRA_BUILD_DIR:-$root/build}

# shellcheck source=scripts/lib/configure.sh
source "$root/scripts/lib/configure.sh"
configure_build_dir "$build_dir" "$@"
cmake --build "$build_dir" --parallel "$(nproc)"
