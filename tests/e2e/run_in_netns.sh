#!/usr/bin/env bash
# Runs a command inside a private network namespace made for the end-to-end run: the loopback interface
# and a veth pair, both ends inside, one holding 192.0.2.1/24 (a documentation network), no default
# route. Fixed ports cannot meet anything else on the machine and nothing leaves it. The namespace gets
# its own CUPS daemon (start_cupsd), whose socket backend reaches printers listening on its loopback.
#   bash tests/e2e/run_in_netns.sh <command> [arguments...]
# Needs root; otherwise it says why and exits 77, which CTest reports as skipped.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

if [ "$#" -eq 0 ]; then
  echo "usage: $0 <command> [arguments...]" >&2
  exit 2
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: the end-to-end run needs root to make a network namespace" >&2
  exit 77
fi
if ! command -v ip >/dev/null; then
  echo "skipped: iproute2 (ip) is missing" >&2
  exit 77
fi

ns=kivra-e2e-$$
work_dir=$(mktemp -d /tmp/kivra-e2e.XXXXXX)
cleanup() {
  ip netns del "$ns" 2>/dev/null || true
  rm -rf "$work_dir"
}
trap cleanup EXIT

if ! ip netns add "$ns" 2>"$work_dir/netns.err"; then
  echo "skipped: cannot make a network namespace: $(cat "$work_dir/netns.err")" >&2
  exit 77
fi
ip -n "$ns" link set lo up
ip -n "$ns" link add kv0 type veth peer name kv1
ip -n "$ns" addr add 192.0.2.1/24 dev kv0
ip -n "$ns" link set kv0 up
ip -n "$ns" link set kv1 up
# The links' IPv6 addresses stay tentative until the kernel has checked them, a second or two: a web engine
# started meanwhile would see them change, take it for a new network and fail the requests under way.
for _ in $(seq 200); do
  ip -n "$ns" -6 address show tentative | grep -q inet6 || break
  sleep 0.05
done
if ip -n "$ns" route show default | grep -q .; then
  echo "the namespace has a default route" >&2
  exit 1
fi

# Inside: the services stop by PID when the command ends, before the namespace goes.
ip netns exec "$ns" env KIVRA_E2E_NETNS="$ns" bash -c '
  set -euo pipefail
  root=$1
  work_dir=$2
  shift 2
  # shellcheck source=scripts/lib/services.sh
  source "$root/scripts/lib/services.sh"
  trap stop_services EXIT
  start_cupsd "$work_dir"
  status=0
  "$@" || status=$?
  exit "$status"
' kivra-e2e "$root" "$work_dir" "$@"
