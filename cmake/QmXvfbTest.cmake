# Program tests on a real X server: a script drives the program with xdotool under Xvfb,
# as a user would, and keeps screenshots. The helpers the scripts source (program-driver.sh,
# demo-driver.sh) and the server's wrapper (own-display.sh) live in tests/Gui/Xvfb/ for
# every folder that has such tests.
find_program(XVFB Xvfb)
find_program(XDOTOOL xdotool)
find_program(IMPORT_TOOL import)
set(QM_XVFB_SCRIPTS_DIR ${CMAKE_SOURCE_DIR}/tests/Gui/Xvfb)

# qm_xvfb_test(<name> <script> <program target> <screen> <timeout> <screenshots folder>):
# the script run with the program's path and the folder on an X server of its own
# (own-display.sh) with a screen of that size; the screen "own" runs the script bare (it
# starts its own X server). Each script makes its own machine folder and temporary
# folders, so they all run side by side. The test is named after the calling folder under
# tests/ (Gui.Xvfb.<name> in tests/Gui/Xvfb/). Arguments after these follow the folder on
# the script's command line (a part of a script that runs in parts).
function(qm_xvfb_test name script program screen timeout shots)
  if(NOT (XVFB AND XDOTOOL AND IMPORT_TOOL))
    return()
  endif()
  set(run bash ${CMAKE_CURRENT_SOURCE_DIR}/${script} $<TARGET_FILE:${program}> ${CMAKE_CURRENT_BINARY_DIR}/${shots} ${ARGN})
  if(NOT screen STREQUAL "own")
    set(run bash ${QM_XVFB_SCRIPTS_DIR}/own-display.sh ${screen}x24 ${run})
  endif()
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "." prefix ${folder})
  add_test(NAME ${prefix}.${name} COMMAND ${run})
  # The scripts are the run's longest tests: they start first (the longer the limit, the
  # sooner), so that none begins at the end of the run and draws it out. One slot each: a
  # script, its X server and the program together keep about a third of a core busy, most
  # of their time goes on waiting for the screen, and two slots each left half of the
  # machine idle through the run.
  set_tests_properties(${prefix}.${name} PROPERTIES TIMEOUT ${timeout} COST ${timeout}
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/support/gui-lsan.supp")
endfunction()
