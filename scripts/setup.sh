#!/usr/bin/env bash
# Installs every Debian package that the build and the tests need. Idempotent and quiet.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git clang-format universal-ctags
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-svg-dev qt6-websockets-dev
  qt6-declarative-dev qt6-multimedia-dev qt6-connectivity-dev qt6-l10n-tools qt6-translations-l10n
  libboost-program-options-dev libssl-dev openssl rapidjson-dev libzip-dev libhpdf-dev
  libqrcodegencpp-dev libarchive-dev libarchive-tools libssh2-1-dev openssh-server
  libgtest-dev libgmock-dev libbenchmark-dev
  libhivex-dev libhivex-bin libsmbclient-dev samba smbclient smbnetfs fuse3 hdparm sg3-utils util-linux
  mount unzip hwdata dmidecode lshw fdisk dosfstools mtools
  xvfb xauth x11-xkb-utils xdotool xcompmgr imagemagick fonts-lato fonts-dejavu-core fonts-symbola zbar-tools python3-xlib
  libncurses-dev tmux stress-ng sysbench fio
  swtpm swtpm-tools tpm2-tools libtss2-dev libudev-dev edid-decode
  python3 python3-websockets libxml2-utils poppler-utils poppler-data qpdf curl
  clang libclang-rt-14-dev
  libwim-dev wimtools cabextract gcab
  xorriso zip
  qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript qml6-module-qtquick
  qml6-module-qtquick-window qml6-module-qtquick-templates qml6-module-qtquick-controls
  qml6-module-qtquick-layouts qml6-module-qtquick-shapes qml6-module-qtquick-dialogs
  qml6-module-qt-labs-folderlistmodel qml6-module-qt5compat-graphicaleffects qml6-module-qttest
  libgl1-mesa-dri strace
  ntfs-3g libhivex-bin
  libfreetype-dev fontconfig fonttools osslsigncode lld llvm
  liblnk-utils
  python3-dbusmock dbus-daemon
  pulseaudio pulseaudio-utils sox
  libisofs-dev libburn-dev genisoimage grub-common grub-pc-bin grub-efi-amd64-bin qemu-system-x86 seabios ovmf
  libwin-hivex-perl
  syslinux-common
)

# One query for all of them: a run on a machine that has everything takes a moment.
declare -A installed=()
while read -r name state; do
  [ "$state" = "installed" ] && installed[${name%%:*}]=1
done < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq >/dev/null
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
