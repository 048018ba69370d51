# The ISO's boot images, the builder's resources 3 (x64 EFI), 4 (BIOS) and 5 (arm64 EFI).
# By default 3 and 4 are GRUB's, made here with grub-mkimage; 5 stays a placeholder, as
# Debian has no arm64 GRUB for this architecture. A build setting names a file to carry
# instead of each. The results are QM_BOOT_RESOURCE_<id> and the target boot_images.
set(QM_BOOT_IMAGE_BIOS "" CACHE FILEPATH "El Torito no-emulation BIOS loader to carry as resource 4 (empty: GRUB's)")
set(QM_BOOT_IMAGE_EFI_X64 "" CACHE FILEPATH "FAT image with EFI/BOOT/BOOTX64.EFI to carry as resource 3 (empty: GRUB's)")
set(QM_BOOT_IMAGE_EFI_ARM64 "" CACHE FILEPATH "FAT image with EFI/BOOT/BOOTAA64.EFI to carry as resource 5 (empty: none)")

set(qm_boot_dir ${CMAKE_BINARY_DIR}/boot-images)
# A resource of 100 bytes or fewer means nothing is embedded under its id.
set(qm_boot_placeholder ${qm_boot_dir}/placeholder.bin)
qm_write_if_changed(${qm_boot_placeholder} "placeholder\n")

set(qm_boot_generated)
if(NOT QM_BOOT_IMAGE_BIOS OR NOT QM_BOOT_IMAGE_EFI_X64)
  find_program(QM_GRUB_MKIMAGE grub-mkimage REQUIRED)
  find_program(QM_MKFS_FAT mkfs.fat PATHS /usr/sbin /sbin REQUIRED)
  find_program(QM_MMD mmd REQUIRED)
  find_program(QM_MCOPY mcopy REQUIRED)
  foreach(platform i386-pc x86_64-efi)
    if(NOT EXISTS /usr/lib/grub/${platform}/kernel.img)
      message(FATAL_ERROR "GRUB's ${platform} files are missing: install grub-pc-bin and grub-efi-amd64-bin "
                          "(scripts/setup.sh does) or name the boot images with QM_BOOT_IMAGE_BIOS and QM_BOOT_IMAGE_EFI_X64")
    endif()
  endforeach()
  set(qm_boot_script ${CMAKE_SOURCE_DIR}/builder/resources/boot/make-boot-images.sh)
  set(qm_boot_generated ${qm_boot_dir}/bios.img ${qm_boot_dir}/efi-x64.img)
  add_custom_command(OUTPUT ${qm_boot_generated}
    COMMAND bash ${qm_boot_script} ${qm_boot_dir} ${QM_GRUB_MKIMAGE} ${QM_MKFS_FAT} ${QM_MMD} ${QM_MCOPY}
    DEPENDS ${qm_boot_script}
    COMMENT "Making GRUB's boot images"
    VERBATIM)
endif()
add_custom_target(boot_images DEPENDS ${qm_boot_generated})

if(QM_BOOT_IMAGE_EFI_X64)
  set(QM_BOOT_RESOURCE_3 ${QM_BOOT_IMAGE_EFI_X64} CACHE INTERNAL "")
else()
  set(QM_BOOT_RESOURCE_3 ${qm_boot_dir}/efi-x64.img CACHE INTERNAL "")
endif()
if(QM_BOOT_IMAGE_BIOS)
  set(QM_BOOT_RESOURCE_4 ${QM_BOOT_IMAGE_BIOS} CACHE INTERNAL "")
else()
  set(QM_BOOT_RESOURCE_4 ${qm_boot_dir}/bios.img CACHE INTERNAL "")
endif()
if(QM_BOOT_IMAGE_EFI_ARM64)
  set(QM_BOOT_RESOURCE_5 ${QM_BOOT_IMAGE_EFI_ARM64} CACHE INTERNAL "")
else()
  set(QM_BOOT_RESOURCE_5 ${qm_boot_placeholder} CACHE INTERNAL "")
endif()
