# Discovery of a folder test program's tests, file by file, with one listing of the program.
#
#   qm_add_file_tests(<program> PREFIX <prefix> FILTER <gtest filter> [PROPERTIES <name> <value>...])
#   qm_discover_folder_tests(<program> [DISCOVERY_TIMEOUT <s>])
#
# Each file's tests are those of the program the filter selects, named <prefix><suite>.<test>
# and given the properties, as gtest_discover_tests(PRE_TEST) with TEST_PREFIX and TEST_FILTER
# would name and set them; the program is listed once before ctest runs, not once per file.

set(QM_TEST_LISTING_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/QmTestListing.cmake)

function(qm_listing_bracket value out)
  set(${out} "[==[${value}]==]" PARENT_SCOPE)
endfunction()

function(qm_add_file_tests program)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PREFIX;FILTER" "PROPERTIES")
  get_property(count TARGET ${program} PROPERTY QM_LISTED_FILES)
  if(NOT count)
    set(count 0)
  endif()
  math(EXPR count "${count} + 1")
  set_property(TARGET ${program} PROPERTY QM_LISTED_FILES ${count})
  qm_listing_bracket("${arg_PREFIX}" prefix)
  qm_listing_bracket("${arg_FILTER}" filter)
  set(properties)
  foreach(property IN LISTS arg_PROPERTIES)
    qm_listing_bracket("${property}" quoted)
    string(APPEND properties " ${quoted}")
  endforeach()
  string(CONCAT setup
    "    set(qm_listing_${count}_prefix ${prefix})\n"
    "    set(qm_listing_${count}_filter ${filter})\n"
    "    set(qm_listing_${count}_properties${properties})\n")
  set_property(TARGET ${program} APPEND_STRING PROPERTY QM_LISTING_SETUP "${setup}")
endfunction()

function(qm_discover_folder_tests program)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DISCOVERY_TIMEOUT" "")
  if(NOT arg_DISCOVERY_TIMEOUT)
    set(arg_DISCOVERY_TIMEOUT 5)
  endif()
  get_property(count TARGET ${program} PROPERTY QM_LISTED_FILES)
  if(NOT count)
    return()
  endif()
  get_property(setup TARGET ${program} PROPERTY QM_LISTING_SETUP)
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${program}_include.cmake")
  set(tests_file "${CMAKE_CURRENT_BINARY_DIR}/${program}_tests.cmake")
  set(executable "$<TARGET_FILE:${program}>")
  string(CONCAT content
    "if(EXISTS \"${executable}\")\n"
    "  if(NOT EXISTS \"${tests_file}\" OR\n"
    "     NOT \"${tests_file}\" IS_NEWER_THAN \"${executable}\" OR\n"
    "     NOT \"${tests_file}\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")\n"
    "    include(\"${QM_TEST_LISTING_SCRIPT}\")\n"
    "${setup}"
    "    qm_list_folder_tests(\n"
    "      EXECUTABLE [==[${executable}]==]\n"
    "      WORKING_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==]\n"
    "      TIMEOUT ${arg_DISCOVERY_TIMEOUT}\n"
    "      CTEST_FILE [==[${tests_file}]==]\n"
    "      FILES ${count})\n"
    "  endif()\n"
    "  include(\"${tests_file}\")\n"
    "else()\n"
    "  add_test(${program}_NOT_BUILT ${program}_NOT_BUILT)\n"
    "endif()\n")
  file(GENERATE OUTPUT "${include_file}" CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
