# Runs the seed generator into a scratch folder, checks that every target whose decoder
# the emulated drives exercise got seeds, and replays them through the targets.
file(REMOVE_RECURSE ${SCRATCH})
execute_process(COMMAND ${GENERATOR} ${SCRATCH} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("${output}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the seed generator failed (${result})")
endif()
foreach(target AtaIdentify AtaSmart AtaLogs TcgDiscovery SatReturn ScsiSense ScsiVpd ScsiLogPage
               ScsiCapacity NvmeIdentify NvmeLogs)
  file(GLOB seeds ${SCRATCH}/${target}/*.bin)
  if(NOT seeds)
    message(FATAL_ERROR "no seeds for ${target}")
  endif()
  execute_process(COMMAND ${REPLAY_DIR}/fuzz_replay_${target} ${SCRATCH}/${target} RESULT_VARIABLE replay)
  if(NOT replay EQUAL 0)
    message(FATAL_ERROR "replaying the seeds of ${target} failed (${replay})")
  endif()
endforeach()
