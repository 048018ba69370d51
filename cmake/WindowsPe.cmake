# Windows PE files built on this computer with clang and lld-link: the stub libraries and
# the PE fixtures of the tests. Nothing here runs what it builds.
find_program(QM_PE_CLANG NAMES clang clang-14 REQUIRED)
find_program(QM_PE_LLD_LINK NAMES lld-link lld-link-14 REQUIRED)
find_program(QM_PE_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)

# No C run-time: what the files call is what they import.
set(QM_PE_C_FLAGS -ffreestanding -fno-builtin -fno-stack-protector -Os -Wall -Wextra -Werror)

function(qm_pe_triple machine out)
  if(machine STREQUAL "x64")
    set(${out} x86_64-pc-windows-msvc PARENT_SCOPE)
  elseif(machine STREQUAL "x86")
    set(${out} i686-pc-windows-msvc PARENT_SCOPE)
  else()
    message(FATAL_ERROR "no PE machine ${machine}")
  endif()
endfunction()

# An import library from a .def file (LIBRARY name, EXPORTS list).
function(qm_pe_import_library output)
  cmake_parse_arguments(arg "" "DEF;MACHINE" "" ${ARGN})
  set(dlltool_machine i386)
  if(arg_MACHINE STREQUAL "x64")
    set(dlltool_machine i386:x86-64)
  endif()
  add_custom_command(OUTPUT ${output}
    COMMAND ${QM_PE_DLLTOOL} -m ${dlltool_machine} -d ${arg_DEF} -l ${output}
    DEPENDS ${arg_DEF}
    COMMENT "Import library ${output}" VERBATIM)
endfunction()

# A COFF object from one C or assembler source.
function(qm_pe_object output)
  cmake_parse_arguments(arg "" "SOURCE;MACHINE" "DEPENDS" ${ARGN})
  qm_pe_triple(${arg_MACHINE} triple)
  set(flags ${QM_PE_C_FLAGS} -I${CMAKE_SOURCE_DIR})
  if(arg_SOURCE MATCHES "\\.s$")
    set(flags -Werror)
  endif()
  add_custom_command(OUTPUT ${output}
    COMMAND ${QM_PE_CLANG} --target=${triple} ${flags} -c ${arg_SOURCE} -o ${output}
    DEPENDS ${arg_SOURCE} ${arg_DEPENDS}
    COMMENT "PE object ${output}" VERBATIM)
endfunction()

# A PE file from objects and import libraries. /Brepro keeps the bytes the same from build
# to build, so the file that the builder carries changes only with its sources.
function(qm_pe_link output)
  cmake_parse_arguments(arg "" "MACHINE" "INPUTS;OPTIONS" ${ARGN})
  add_custom_command(OUTPUT ${output}
    COMMAND ${QM_PE_LLD_LINK} /machine:${arg_MACHINE} /nodefaultlib /Brepro ${arg_OPTIONS} ${arg_INPUTS} /out:${output}
    DEPENDS ${arg_INPUTS}
    COMMENT "PE file ${output}" VERBATIM)
endfunction()
