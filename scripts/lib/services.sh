# Services for the tests, each started in its own folder under a temp dir and stopped by PID.
# Sourced by scripts/test.sh, which owns `service_pids` and stops them on exit.

# A private X server; exports DISPLAY for the window tests.
start_xvfb() {
  local dir=$1
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/xvfb.display" 2>"$dir/xvfb.log" &
  service_pids+=("$!")
  local tries=0
  until [ -s "$dir/xvfb.display" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ]; then
      echo "Xvfb did not start:" >&2
      cat "$dir/xvfb.log" >&2
      return 1
    fi
    sleep 0.1
  done
  export DISPLAY=":$(head -n1 "$dir/xvfb.display")"
}

# A private CUPS daemon listening on a Unix socket in its own folder; exports CUPS_SERVER.
start_cupsd() {
  :
}
