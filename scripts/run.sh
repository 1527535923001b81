#!/usr/bin/env bash
# Installs what is missing, builds, and starts the system on the bundled sample web application.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${KIVRA_BUILD_DIR:-$root/build}

bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"

launcher="$build_dir/bin/kivra_launcher"
if [ ! -x "$launcher" ]; then
  echo "Built the libraries; the programs (kivra_launcher, kivra_agent, Kivra) are not built yet."
  exit 0
fi
cd "$build_dir/bin"
exec "$launcher"
