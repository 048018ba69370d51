# qm_add_library(<target> DIRS <folder>... [EXCLUDE <regex>])
# Builds one library from every source under the given folders, so adding a
# class is adding its .h/.cpp pair.
function(qm_add_library target)
  cmake_parse_arguments(ARG "" "EXCLUDE" "DIRS" ${ARGN})
  set(sources)
  foreach(dir ${ARG_DIRS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.h ${CMAKE_SOURCE_DIR}/${dir}/*.qrc)
    list(APPEND sources ${found})
  endforeach()
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  list(FILTER sources EXCLUDE REGEX "/CMakeFiles/")
  if(NOT sources)
    # A folder that holds no code yet still gives a linkable target.
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
    qm_write_if_changed(${stub} "// no sources yet\n")
    list(APPEND sources ${stub})
  endif()
  # Shared in the sanitized developer tree: hundreds of test programs each carrying a
  # static copy of every library filled the disk.
  if(QM_SHARED_LIBS)
    add_library(${target} SHARED ${sources})
  else()
    add_library(${target} STATIC ${sources})
  endif()
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  if(QM_UNITY_LIBS)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QM_UNITY_LIBS_BATCH})
  endif()
  # Moc runs again when the glob finds a new or lost file: its dependency file lists only
  # the headers it read last time, so a header added by a pull was never moc'd and the
  # link failed. A changed listing removes the stamp moc's step is judged by.
  set(listing ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
  string(REPLACE ";" "\n" listed "${sources}")
  set(before "")
  if(EXISTS ${listing})
    file(READ ${listing} before)
  endif()
  if(NOT before STREQUAL "${listed}\n")
    file(WRITE ${listing} "${listed}\n")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
  endif()
endfunction()

# Writes a file at configure time only when its content changes, so that a configure run
# leaves the file's time alone and nothing built from it is built again.
function(qm_write_if_changed path content)
  if(EXISTS "${path}")
    file(READ "${path}" before)
    if(before STREQUAL "${content}")
      return()
    endif()
  endif()
  file(WRITE "${path}" "${content}")
endfunction()
