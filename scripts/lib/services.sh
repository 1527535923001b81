# Services for the tests, each started in its own folder under a temp dir and stopped by PID.
# Sourced by scripts/test.sh, scripts/run.sh and tests/e2e/run_in_netns.sh, which trap stop_services
# on exit.

# PIDs of the services started below.
service_pids=()

# Stops every service started here, by PID, the last started first (a window manager before its X
# server, which it would complain about losing), and then removes the folder given, if any.
stop_services() {
  local i pid
  for ((i = ${#service_pids[@]} - 1; i >= 0; i--)); do
    pid=${service_pids[i]}
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  if [ -n "${1:-}" ]; then
    rm -rf "$1"
  fi
}

# wait_until_started <name> <its logs...> -- <check...>: waits up to 10 s for the check to pass; otherwise
# shows the service's logs and fails.
wait_until_started() {
  local name=$1 logs=() tries=0
  shift
  while [ "$1" != -- ]; do
    logs+=("$1")
    shift
  done
  shift
  until "$@"; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ]; then
      echo "$name did not start:" >&2
      cat "${logs[@]}" >&2 || true
      return 1
    fi
    sleep 0.1
  done
}

# A private X server; exports DISPLAY for the window tests. Without -noreset the server starts afresh
# whenever its last client leaves and ends every connection still being set up: a program starting
# just as a probe like xwininfo ends would find no display.
start_xvfb() {
  local dir=$1
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$dir/xvfb.display" 2>"$dir/xvfb.log" &
  service_pids+=("$!")
  wait_until_started Xvfb "$dir/xvfb.log" -- test -s "$dir/xvfb.display" || return 1
  export DISPLAY=":$(head -n1 "$dir/xvfb.display")"
}

# The icewm window manager on the private X server of start_xvfb, with its default task bar and
# system tray, where the programs' tray icon sits, and window decorations. Waits until it has published
# the work area (the screen above its task bar).
# Its own fonts come without Chinese glyphs and draw no fallback: the programs' titles would show as blank
# task buttons and window-switcher rows, so it is given a font that has them.
start_icewm() {
  local dir=$1
  mkdir -p "$dir/icewm"
  local font='Noto Sans CJK SC:size=12' key
  for key in Title Menu NormalTaskBar ActiveTaskBar ToolTip QuickSwitch Status ListBox NormalButton \
    ActiveButton MinimizedWindow; do
    echo "${key}FontNameXft=\"$font\""
  done >"$dir/icewm/preferences"
  ICEWM_PRIVCFG="$dir/icewm" icewm >"$dir/icewm.log" 2>&1 &
  service_pids+=("$!")
  wait_until_started icewm "$dir/icewm.log" -- has_work_area
}

has_work_area() {
  xprop -root _NET_WORKAREA 2>/dev/null | grep -q '='
}

# A private D-Bus session bus, as every desktop session has; exports DBUS_SESSION_BUS_ADDRESS. Without
# one, Qt's accessibility bridge and tray icon make libdbus start a bus (X11 autolaunch) by a plain fork
# inside the threaded programs; under AddressSanitizer that child may wait for ever for an allocator lock
# another thread held at the fork, and the GUI thread, waiting for the bus, with it.
start_dbus_session() {
  local dir=$1/dbus
  mkdir -p "$dir"
  chmod 700 "$dir"
  dbus-daemon --session --nofork --nopidfile --address="unix:path=$dir/bus" >"$dir/dbus.log" 2>&1 &
  service_pids+=("$!")
  export DBUS_SESSION_BUS_ADDRESS=unix:path=$dir/bus
  wait_until_started dbus-daemon "$dir/dbus.log" -- session_bus_answers
}

session_bus_answers() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetId >/dev/null 2>&1
}

# A private CUPS daemon listening on a Unix socket in its own folder; exports CUPS_SERVER.
# Tests add and delete their own raw queues on it; the machine's CUPS is never touched.
start_cupsd() {
  local dir=$1/cups
  mkdir -p "$dir/spool/tmp" "$dir/cache" "$dir/state" "$dir/log"
  # Backends run as the lp user and read the spooled documents below this folder.
  chmod 755 "$1" "$dir"
  cat >"$dir/cups-files.conf" <<CONF
ServerRoot $dir
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
Printcap $dir/printcap
SystemGroup root
FileDevice No
CONF
  cat >"$dir/cupsd.conf" <<CONF
Listen $dir/cups.sock
LogLevel warn
Browsing No
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
  cupsd -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" >"$dir/log/cupsd.out" 2>&1 &
  service_pids+=("$!")
  export CUPS_SERVER=$dir/cups.sock
  wait_until_started cupsd "$dir/log/cupsd.out" "$dir/log/error_log" -- scheduler_runs
}

scheduler_runs() {
  lpstat -r 2>/dev/null | grep -q '^scheduler is running'
}

# A private PulseAudio server with one null sink "kt", on a Unix socket in its own folder; exports
# PULSE_SERVER. What the programs play goes to the sink, and `parec -d kt.monitor` records it; the
# machine's own sound server, if any, is never touched.
start_pulseaudio() {
  local dir=$1/pulse
  mkdir -p "$dir/home" "$dir/runtime" "$dir/state"
  chmod 700 "$dir" "$dir/home" "$dir/runtime" "$dir/state"
  HOME=$dir/home XDG_RUNTIME_DIR=$dir/runtime XDG_CONFIG_HOME=$dir/home PULSE_STATE_PATH=$dir/state \
    PULSE_RUNTIME_PATH=$dir/runtime \
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
    --load="module-null-sink sink_name=kt" \
    --load="module-native-protocol-unix auth-anonymous=1 socket=$dir/native" >"$dir/pulseaudio.log" 2>&1 &
  service_pids+=("$!")
  export PULSE_SERVER=unix:$dir/native
  wait_until_started pulseaudio "$dir/pulseaudio.log" -- sound_server_answers
}

sound_server_answers() {
  pactl info >/dev/null 2>&1
}
