#!/usr/bin/env bash
# Configures the built build folder again, as the next README command would, and fails when the build
# tool then has anything to do: a configure that writes other compile commands than the one before
# makes every switch between scripts/run.sh and scripts/test.sh rebuild the tree.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${KIVRA_BUILD_DIR:-$root/build}

# shellcheck source=scripts/lib/configure.sh
source "$root/scripts/lib/configure.sh"
configure_build_dir "$build_dir" >/dev/null

explain=$(mktemp)
trap 'rm -f "$explain"' EXIT
steps=$(ninja -C "$build_dir" -n -d explain 2>"$explain")
first=$(grep -m1 '^\[' <<<"$steps" || true)
if [ -n "$first" ]; then
  echo "A second configure left work for the build tool; its first step: $first" >&2
  head -n 5 "$explain" >&2
  exit 1
fi
echo "A second configure changed nothing: the build tool has no work to do."
