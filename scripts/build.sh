#!/usr/bin/env bash
# Configures and builds the whole tree into build/ (Ninja). scripts/run.sh and scripts/test.sh both
# build through here with the same options, so switching between them rebuilds nothing. Extra
# arguments go to CMake's configure step.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${KIVRA_BUILD_DIR:-$root/build}

cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKIVRA_WERROR=ON -DKIVRA_BUILD_TESTS=ON "$@"
cmake --build "$build_dir" --parallel "$(nproc)"
