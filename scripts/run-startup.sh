#!/usr/bin/env bash
# Sets up the machine, builds the start-up program and the stand-in portal in the release
# preset and runs the program for real on a stand-in machine of a restored Windows in audit
# mode ($TMPDIR/tovstartup-demo-<uid>, made anew each time, with the stand-in portal; or the
# machine folder WINAPI_MACHINE names, as it is): its steps run one after another
# to the count-down, whose end seals Windows with sysprep (recorded, the power untouched). The
# window opens on $DISPLAY, else under xvfb-run. Prints events.log and the report the portal
# received, and exits with the program's code.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/release-build.sh
release_build TovStartup standin-portal
source scripts/startup-demo-machine.sh
program=$PWD/build/release/startup/TovStartup
portal_program=$PWD/build/release/tests/standin-portal
demo=${TMPDIR:-/tmp}/tovstartup-demo-$(id -u)
portal_pid=
trap '[[ -n $portal_pid ]] && kill "$portal_pid" 2>/dev/null; true' EXIT
own_demo=
if [ -n "${WINAPI_MACHINE:-}" ]; then
  # Another machine folder, taken as it is: neither made here nor given the demo's portal.
  machine=$WINAPI_MACHINE
  if [ ! -d "$machine" ]; then
    echo "run-startup.sh: WINAPI_MACHINE names no folder: $machine" >&2
    exit 1
  fi
else
  own_demo=1
  rm -rf "$demo"
  mkdir -p "$demo"
  chmod 700 "$demo"
  start_demo_portal "$demo/portal" demo "Demo-Portal-1" scripts/startup-demo-report.xml
  machine=$demo/machine
  startup_demo_machine "$machine" "$program" "$(demo_portal_port)" \
      "dry-run=false" "install-dpk=false" "corvane-url=$portal_url" "corvane-username=demo" \
      "corvane-password=Demo-Portal-1" "corvane-validate-remote-certificate=true" \
      "report-uuid=0f8fad5b-d9cb-469f-a165-70867728950e" "image-name=Office image" \
      'driver-capture-path=D:\DriverLibrary'
  mkdir -p "$machine/trust"
  cp "$portal_authority" "$machine/trust/standin.pem"
fi

export WINAPI_MACHINE=$machine TMPDIR=$machine/tmp
mkdir -p "$TMPDIR"
status=0
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  bash scripts/session-bus.sh "$program" "$@" || status=$?
else
  xvfb-run -a bash scripts/session-bus.sh "$program" "$@" || status=$?
fi
echo "== events.log"
cat "$machine/events.log" 2>/dev/null || true
echo "== the report the portal received"
uploads=("$demo/portal/uploads/"*.xml)
if [ -n "$own_demo" ] && [[ -f ${uploads[0]} ]]; then
  cat "${uploads[@]}"
  key=build/release/secrets/public/StartupReportSigningKey.pem
  for upload in "${uploads[@]}"; do
    if verify_startup_upload "$upload" "$key"; then
      echo "${upload##*/}: the start-up program's signature (key 1128) verifies"
    else
      echo "${upload##*/}: the start-up program's signature (key 1128) does NOT verify"
    fi
  done
else
  echo "(none)"
fi
echo "== the removal scheduled at the next logon (RunOnce)"
hivexget "$machine/registry/SOFTWARE" 'Microsoft\Windows\CurrentVersion\RunOnce' TOVStartupSelfDestruct 2>/dev/null ||
  echo "(not scheduled)"
echo "== the set-up files left on C:"
for file in tov-startup-options.cfg 'Windows/Panther/unattend.xml' TOV_script.cmd; do
  if [[ -e $machine/drives/C/$file ]]; then echo "C:/$file: still there"; else echo "C:/$file: gone"; fi
done
echo "== the program's log: $TMPDIR/debug.txt"
exit "$status"
