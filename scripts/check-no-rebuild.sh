#!/usr/bin/env bash
# Configures the built build folder again, as the next README command does, and fails when the build
# tool then has anything to do: a configure that writes other compile commands than the one before
# makes every switch between scripts/run.sh and scripts/test.sh rebuild the tree.
#
# The build tool runs for real, not as a dry run (ninja -n): CMake's re-check of globbed folders counts
# as a change of the build file to a dry run, which then stops before looking at any other step.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${KIVRA_BUILD_DIR:-$root/build}

# shellcheck source=scripts/lib/configure.sh
source "$root/scripts/lib/configure.sh"
configure_build_dir "$build_dir" >/dev/null

output=$(ninja -C "$build_dir" -d explain 2>&1)
first=$(grep '^\[' <<<"$output" | grep -v 'Re-checking globbed directories' | head -n1 || true)
if [ -n "$first" ]; then
  echo "A second configure left work for the build tool; its first step: $first" >&2
  grep -m5 '^ninja explain' <<<"$output" >&2 || true
  exit 1
fi
echo "A second configure changed nothing: the build tool had no work to do."
