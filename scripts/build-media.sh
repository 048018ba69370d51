#!/usr/bin/env bash
# Sets up the machine, builds the builder in the release preset and makes a boot ISO on the
# stand-in's demo machine: stavenholt create from the demo machine's tiny Windows PE image
# (a WIM the demo machine makes at first use) with the eraser package the builder carries. Further
# options are passed on to create. Prints xorriso's boot report of the ISO and exits with
# create's code. With --wizard it opens the builder's wizard on the same machine instead
# (an X display is needed) and exits with the wizard's code.
set -euo pipefail
wizard=false
if [ "${1:-}" = "--wizard" ]; then
  wizard=true
  shift
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    # The builder's and the eraser's code for a window without a display.
    echo "build-media.sh --wizard: no display; set DISPLAY (for example to an Xvfb server)" >&2
    exit 4
  fi
fi
cd "$(dirname "$0")/.."
source scripts/release-build.sh
release_build stavenholt
program=$PWD/build/release/builder/stavenholt
# The demo machine, unless WINAPI_MACHINE names another machine folder, which is taken as it
# is: its drive C: must hold the deployment kit's WinPE add-on.
demo=${TMPDIR:-/tmp}/winapi-demo-machine-$(id -u)
machine=${WINAPI_MACHINE:-$demo}
if [ "$machine" != "$demo" ] && [ ! -d "$machine" ]; then
  echo "build-media.sh: WINAPI_MACHINE names no folder: $machine" >&2
  exit 1
fi
# A drive probe of the eraser the builder carries (built with it) makes the demo machine
# on first use, its deployment kit included.
if [ "$machine" = "$demo" ]; then
  build/release/eraser/quillmere '--drive-info=\\.\PhysicalDrive0' >/dev/null 2>&1 || true
fi
# The demo machine's deployment kit holds a tiny Windows PE image (made with wimlib and
# hivex at first use, with the SOFTWARE and SYSTEM hives a build edits); the ISO is made
# from a copy of it, as a user's own WIM file would be given.
addon="$machine/drives/C/Program Files (x86)/Windows Kits/10/Assessment and Deployment Kit"
addon+="/Windows Preinstallation Environment/amd64/en-us/winpe.wim"
wim=$machine/winpe/boot.wim
# A copy from before the image carried its hives is made again.
if [ ! -f "$wim" ] || ! wimlib-imagex dir "$wim" 1 --path=/Windows/System32/config/SOFTWARE >/dev/null 2>&1; then
  if [ ! -f "$addon" ]; then
    echo "build-media.sh: the machine $machine has no deployment kit's WinPE image: $addon" >&2
    exit 1
  fi
  mkdir -p "$(dirname "$wim")"
  cp "$addon" "$wim.part"
  mv "$wim.part" "$wim"
fi
if $wizard; then
  exec bash scripts/session-bus.sh "$program"
fi
# The builder replaces the ISO only with a whole new one: a refused option or an
# interruption leaves the last one as it was.
iso=$PWD/build/release/demo-media.iso
status=0
"$program" create --source "$wim" --destination "$iso" "$@" || status=$?
echo
if [ "$status" -eq 0 ]; then
  xorriso -indev "$iso" -report_el_torito plain 2>&1
  echo "ISO: $iso"
fi
exit "$status"
