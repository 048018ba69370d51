#!/usr/bin/env bash
# Makes the ISO's default boot images from GRUB: bios.img, GRUB's El Torito no-emulation
# loader, and efi-x64.img, a FAT image holding EFI/BOOT/BOOTX64.EFI. Each starts GRUB's
# serial terminal and prints one line naming the medium and the firmware that started it.
# Usage: make-boot-images.sh <output folder> <grub-mkimage> <mkfs.fat> <mmd> <mcopy>
set -euo pipefail
out=$1 mkimage=$2 mkfs=$3 mmd=$4 mcopy=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# $1 the firmware's name, $2 the terminal the line goes to, $3 the file. The line is
# written once: UEFI firmware shows its console on the serial port itself where it has
# one, so there it goes to the console alone; a BIOS may mirror its screen to the serial
# port (SeaBIOS does without a display), so there it goes to the serial terminal alone,
# where two copies written letter by letter at once could not be read. SeaBIOS's copy
# holds back the last letter of GRUB's greeting until the cursor moves on, so an empty
# line on the screen comes first: without it that letter follows the medium's line.
config() {
  cat > "$3" <<CFG
echo
serial --unit=0 --speed=115200
terminal_input serial console
terminal_output $2
echo "Corvane Stavenholt boot medium, started by $1"
terminal_output serial console
CFG
}

config BIOS serial "$work/bios.cfg"
"$mkimage" -O i386-pc-eltorito -p /boot/grub -c "$work/bios.cfg" -o "$work/bios.img" serial terminal echo

config UEFI console "$work/efi.cfg"
"$mkimage" -O x86_64-efi -p /EFI/BOOT -c "$work/efi.cfg" -o "$work/BOOTX64.EFI" serial terminal echo
# A 1.44 MB floppy image while GRUB fits with room for the FAT's own blocks, else larger.
efi_size=$(stat -c %s "$work/BOOTX64.EFI")
kib=1440
need=$(( (efi_size + 131072 + 1023) / 1024 ))
[ "$need" -le "$kib" ] || kib=$(( (need + 63) / 64 * 64 ))
# A fixed serial number and time, so the same GRUB gives the same image.
SOURCE_DATE_EPOCH=0 "$mkfs" -C -i 51a4e000 -n CORVANE_EFI "$work/efi-x64.img" "$kib" >/dev/null
MTOOLS_SKIP_CHECK=1 "$mmd" -i "$work/efi-x64.img" ::EFI ::EFI/BOOT
MTOOLS_SKIP_CHECK=1 "$mcopy" -i "$work/efi-x64.img" "$work/BOOTX64.EFI" ::EFI/BOOT/BOOTX64.EFI

mkdir -p "$out"
mv "$work/bios.img" "$work/efi-x64.img" "$out/"
