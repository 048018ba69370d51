#!/usr/bin/env bash
# Sets up the machine, builds the builder in the release preset and makes a boot ISO on the
# stand-in's demo machine: stavenholt create from the demo machine's tiny Windows PE image
# (a WIM made with wimlib at first use) with the eraser package the builder carries. Further
# options are passed on to create. Prints xorriso's boot report of the ISO and exits with
# create's code. With --wizard it opens the builder's wizard on the same machine instead
# (an X display is needed) and exits with the wizard's code.
set -euo pipefail
wizard=false
if [ "${1:-}" = "--wizard" ]; then
  wizard=true
  shift
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "build-media.sh --wizard: no display; set DISPLAY (for example to an Xvfb server)" >&2
    exit 2
  fi
fi
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target stavenholt
unset WINAPI_MACHINE
program=$PWD/build/release/builder/stavenholt
# The first command makes the demo machine; the folder is the user's alone either way.
"$program" list >/dev/null
machine=${TMPDIR:-/tmp}/winapi-demo-machine-$(id -u)
[ -d "$machine" ] || mkdir -m 700 "$machine"
wim=$machine/winpe/boot.wim
if [ ! -f "$wim" ]; then
  tree=$(mktemp -d)
  trap 'rm -rf "$tree"' EXIT
  mkdir -p "$tree/Windows/System32/config" "$tree/Windows/INF" "$(dirname "$wim")"
  printf '[LaunchApps]\r\n%%SYSTEMROOT%%\\System32\\cmd.exe\r\n' >"$tree/Windows/System32/winpeshl.ini"
  printf 'wpeinit\r\n' >"$tree/Windows/System32/startnet.cmd"
  wimlib-imagex capture "$tree" "$wim.part" "Microsoft Windows PE (amd64)" --boot >/dev/null
  wimlib-imagex info "$wim.part" 1 --image-property WINDOWS/ARCH=9 --image-property WINDOWS/VERSION/MAJOR=10 \
    --image-property WINDOWS/VERSION/MINOR=0 --image-property WINDOWS/VERSION/BUILD=26100 >/dev/null
  mv "$wim.part" "$wim"
fi
# The demo computer's Windows has no boot manager of its own: stand-in files in its Boot
# folder fill the medium's boot folders, and the medium starts through the ISO's own boot
# images.
boot=$machine/drives/C/Windows/Boot
if [ ! -d "$boot" ]; then
  for file in EFI/bootmgr.efi EFI/bootmgfw.efi EFI/en-US/bootmgr.efi.mui DVD/EFI/BCD DVD/EFI/boot.sdi \
    DVD/EFI/en-US/efisys.bin Resources/bootres.dll Fonts/wgl4_boot.ttf; do
    mkdir -p "$(dirname "$boot/$file")"
    printf 'demo stand-in %s\n' "$file" >"$boot/$file"
  done
fi
if $wizard; then
  exec "$program"
fi
iso=$PWD/build/release/demo-media.iso
rm -f "$iso"
status=0
"$program" create --source "$wim" --destination "$iso" "$@" || status=$?
echo
if [ "$status" -eq 0 ]; then
  xorriso -indev "$iso" -report_el_torito plain 2>&1
  echo "ISO: $iso"
fi
exit "$status"
