# The PE fixtures of the builder's service tests, built with clang and lld-link against
# import libraries from llvm-dlltool; each one's import table is what the tests expect of it.
include(WindowsPe)

set(pe_fixture_dir ${CMAKE_CURRENT_BINARY_DIR}/pe-fixtures)
set(pe_fixture_sources ${CMAKE_CURRENT_SOURCE_DIR}/builder/services/pe)
set(pe_fixture_outputs)

# pe_fixture_import(<library file name> <function> <machine>): the import library's path in
# pe_fixture_lib_<function>_<machine>.
function(pe_fixture_import library function machine)
  set(def ${pe_fixture_dir}/${machine}/${function}.def)
  # Unchanged, the file keeps its time, and the import library is not made again.
  qm_write_if_changed(${def} "LIBRARY \"${library}\"\nEXPORTS\n${function}\n")
  set(lib ${pe_fixture_dir}/${machine}/${function}.lib)
  qm_pe_import_library(${lib} DEF ${def} MACHINE ${machine})
  set(pe_fixture_lib_${function}_${machine} ${lib} PARENT_SCOPE)
endfunction()

foreach(machine x64 x86)
  pe_fixture_import(ALPHA.DLL alpha_upper_fn ${machine})
  pe_fixture_import(driver.sys driver_fn ${machine})
  pe_fixture_import(imaged.dll imaged_fn ${machine})
  pe_fixture_import(api-ms-win-core-synch-l1-2-0.dll synch_fn ${machine})
  pe_fixture_import(ext-ms-win-fixture-set-l1-1-0.dll fixture_set_fn ${machine})
  pe_fixture_import(missing.dll missing_fn ${machine})
  pe_fixture_import(later.dll later_fn ${machine})
  pe_fixture_import(delta.dll delta_fn ${machine})
  pe_fixture_import(epsilon.dll epsilon_fn ${machine})
  pe_fixture_import(beta.dll beta_fn ${machine})
  pe_fixture_import(nowhere.dll nowhere_fn ${machine})
endforeach()
pe_fixture_import(helper.dll helper_fn x64)

# pe_fixture(<output file> <source stem> <machine> <kind: exe|dll> [delay-loaded names] IMPORTS <functions>)
function(pe_fixture output stem machine kind)
  cmake_parse_arguments(arg "" "" "IMPORTS;DELAY" ${ARGN})
  set(object ${pe_fixture_dir}/${machine}/${output}.obj)
  qm_pe_object(${object} SOURCE ${pe_fixture_sources}/${stem}.c MACHINE ${machine}
    DEPENDS ${pe_fixture_sources}/fixture.h)
  set(libs)
  foreach(function ${arg_IMPORTS})
    list(APPEND libs ${pe_fixture_lib_${function}_${machine}})
  endforeach()
  set(options)
  foreach(name ${arg_DELAY})
    list(APPEND options /delayload:${name})
  endforeach()
  if(kind STREQUAL "exe")
    list(APPEND options /subsystem:console /entry:start)
  else()
    list(APPEND options /dll /subsystem:windows /entry:DllMain)
  endif()
  qm_pe_link(${pe_fixture_dir}/${machine}/${output} MACHINE ${machine} OPTIONS ${options} INPUTS ${object} ${libs})
  set(pe_fixture_outputs ${pe_fixture_outputs} ${pe_fixture_dir}/${machine}/${output} PARENT_SCOPE)
endfunction()

pe_fixture(Tool.exe tool x64 exe DELAY later.dll delta.dll
  IMPORTS alpha_upper_fn driver_fn imaged_fn synch_fn fixture_set_fn missing_fn later_fn delta_fn)
pe_fixture(Helper.DLL helper x64 dll IMPORTS missing_fn later_fn)
pe_fixture(driver.sys driver x64 dll IMPORTS epsilon_fn)
pe_fixture(ALPHA.DLL alpha x64 dll IMPORTS beta_fn imaged_fn)
pe_fixture(beta.dll beta x64 dll IMPORTS alpha_upper_fn)
foreach(leaf gamma delta epsilon)
  pe_fixture(${leaf}.dll leaf x64 dll)
endforeach()
pe_fixture(imaged.dll imaged x64 dll IMPORTS nowhere_fn)
# The command-line build's start item and the host library it imports.
pe_fixture(Start.exe start x64 exe IMPORTS helper_fn)
pe_fixture(helper.dll leaf x64 dll)
pe_fixture(legacy.dll legacy x86 dll DELAY later.dll IMPORTS alpha_upper_fn later_fn)

add_custom_target(pe_fixtures DEPENDS ${pe_fixture_outputs})
