#!/usr/bin/env bash
# Installs what is missing, builds (configured as scripts/test.sh does), and starts the launcher on the
# bundled sample web application. Without a display it starts a private X server with a window manager
# (its task bar holds the tray icon), waits until the agent has quit, and then stops both.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${KIVRA_BUILD_DIR:-$root/build}
bin_dir=$build_dir/bin

bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"

launcher=$bin_dir/kivra_launcher

# The programs log beside themselves: the agent and the main programs delete their logs when they end
# normally, the launcher keeps its own; crash dumps go under report/. The terminal gets the warnings and
# errors only, unless KIVRA_LOG_ECHO=1.
echo "Full logs: $bin_dir/service_log (agent), $bin_dir/kivra_log_<profile id> (main program)," \
  "$bin_dir/launcher_log (launcher); crash reports in $bin_dir/report." \
  "Here: warnings and errors only (KIVRA_LOG_ECHO=1 shows everything)."

# True while a program of this build folder runs; other copies of the programs (tests in temporary
# folders) are not ours to wait for.
ours_running() {
  local exe
  for exe in /proc/[0-9]*/exe; do
    case "$(readlink "$exe" 2>/dev/null)" in
      "$bin_dir/kivra_agent" | "$bin_dir/Kivra" | "$bin_dir/kivra_launcher") return 0 ;;
    esac
  done
  return 1
}

# Without a runtime folder named by the session (a root shell, a container), Qt falls back to
# /tmp/runtime-<user>, a name another account can make first, and warns at every use of it. A folder of
# the user's own under their cache folder serves instead; the programs keep their runtime files there too.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  cache_dir=${XDG_CACHE_HOME:-$HOME/.cache}
  runtime_dir=$cache_dir/kivra-session-runtime
  mkdir -p -m 0700 "$cache_dir" "$runtime_dir"
  if [ -O "$runtime_dir" ] && [ ! -L "$runtime_dir" ]; then
    chmod 0700 "$runtime_dir"
    export XDG_RUNTIME_DIR=$runtime_dir
  fi
fi

cd "$bin_dir"
if [ -n "${DISPLAY:-}" ]; then
  echo "Starting the launcher on display $DISPLAY."
  exec "$launcher"
fi

services_dir=$(mktemp -d /tmp/kivra-run.XXXXXX)
# shellcheck source=scripts/lib/services.sh
source "$root/scripts/lib/services.sh"
trap 'stop_services "$services_dir"' EXIT
start_xvfb "$services_dir"
start_icewm "$services_dir"
echo "No DISPLAY: started a private X server on $DISPLAY with the icewm window manager; both stop once" \
  "the agent has quit."
echo "Screenshot: import -display $DISPLAY -window root /tmp/kivra-screen.png"

status=0
"$launcher" || status=$?
echo "The launcher ended with $status; waiting for the agent and the main program to quit."
while ours_running; do
  sleep 1
done
echo "The agent has quit; stopping the window manager and the X server."
exit "$status"
