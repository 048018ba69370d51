#!/usr/bin/env bash
# The bus daemon that session-bus.sh has dbus-run-session start. Started by root,
# dbus-daemon raises its descriptor limit to 65536 and, where the hard limit lies below and
# may not be raised (a container without CAP_SYS_RESOURCE), says "Failed to set fd limit"
# on every start, though the bus works with the limit it has. That one line is left out
# there; whatever else the daemon says passes, and elsewhere it runs as it is.
#   session-bus-daemon.sh <dbus-daemon argument>...
set -uo pipefail
hard=$(ulimit -Hn)
if [[ $(id -u) != 0 || $hard == unlimited ]] || ((hard >= 65536)); then
  exec dbus-daemon "$@"
fi
# The filter holds none of the descriptors the daemon reports its address and process on:
# dbus-run-session reads them to their end.
reports=()
previous=
for argument in "$@"; do
  case $argument in
  --print-address=* | --print-pid=*) reports+=("${argument#*=}") ;;
  *) [[ $previous == --print-address || $previous == --print-pid ]] && reports+=("$argument") ;;
  esac
  previous=$argument
done
filter() {
  local report
  for report in "${reports[@]}"; do
    [[ $report =~ ^[0-9]+$ ]] && eval "exec $report>&-"
  done
  exec grep --line-buffered -v \
    '\] org\.freedesktop\.DBus\.Error\.AccessDenied: Failed to set fd limit to 65536: Operation not permitted$'
}
exec dbus-daemon "$@" 2> >(filter >&2)
