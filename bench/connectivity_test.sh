#!/bin/bash
# The connectivity test's wall time against the sum of its single pings, in a private
# network namespace (no root needed): loopback answers; a veth pair whose far end has no
# address takes 10.9.9.0/24 and the default route, with the next hop's MAC fixed so that
# no ARP is asked and every echo there is silently dropped. Nothing leaves this computer.
#
#   bench/connectivity_test.sh [build dir]      (default build/dev)
set -euo pipefail
build=${1:-build/dev}
bench=$build/bench/bench_GuiConnectivityTestBench
if [[ ! -x $bench ]]; then
    echo "build $bench first (cmake --build --preset dev --target bench_GuiConnectivityTestBench)" >&2
    exit 2
fi
exec unshare -rn bash -c '
set -e
ip link set lo up
ip link add v0 type veth peer name v1
ip addr add 10.9.9.1/24 dev v0
ip link set v0 up
ip link set v1 up
ip neigh replace 10.9.9.2 lladdr 02:00:00:00:09:02 dev v0 nud permanent
ip neigh replace 10.9.9.3 lladdr 02:00:00:00:09:03 dev v0 nud permanent
ip neigh replace 10.9.9.254 lladdr 02:00:00:00:09:fe dev v0 nud permanent
ip route add default via 10.9.9.254 dev v0
exec "$0" "${@}"
' "$bench" "${@:2}"
