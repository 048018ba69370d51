# Sources that Qt's tools write (moc's, rcc's, qmlcachegen's, the QML type registrations and
# plug-in stubs) hold none of our code, yet a debug build with the sanitizers spent a tenth
# of its compile time on them. In such a build they are compiled without debug information
# and without sanitizer checks; the code they call stays checked where it is compiled. The
# target's precompiled header, made with the sanitizers, does not fit them.
#
#   qm_lighten_generated_sources()   after every target is defined
function(qm_lighten_generated_sources)
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    return()
  endif()
  set(dirs ${CMAKE_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
        continue()
      endif()
      get_target_property(sources ${target} SOURCES)
      set(generated)
      foreach(source ${sources})
        if(source MATCHES "(/\\.rcc/|_qmltyperegistrations\\.cpp$|plugin_init\\.cpp$|_autogen/)")
          list(APPEND generated ${source})
        endif()
      endforeach()
      get_target_property(automoc ${target} AUTOMOC)
      if(automoc)
        get_target_property(binary_dir ${target} BINARY_DIR)
        list(APPEND generated ${binary_dir}/${target}_autogen/mocs_compilation.cpp)
      endif()
      if(generated)
        set_source_files_properties(${generated} TARGET_DIRECTORY ${target}
          PROPERTIES COMPILE_OPTIONS "-g0;-fno-sanitize=all" SKIP_PRECOMPILE_HEADERS ON)
      endif()
    endforeach()
  endwhile()
endfunction()
