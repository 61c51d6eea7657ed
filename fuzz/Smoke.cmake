# One smoke run of a harness: replays every file of its seed corpus, then
# fuzzes for SECONDS. New inputs go to WORK (emptied first), never into the
# committed corpus; a finding is saved under FINDINGS and fails the test.
#   cmake -DHARNESS=... -DCORPUS=... -DWORK=... -DFINDINGS=... -DSECONDS=... -P Smoke.cmake
file(GLOB seeds ${CORPUS}/*)
list(LENGTH seeds count)
if(count EQUAL 0)
  message(FATAL_ERROR "no seed corpus in ${CORPUS}")
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK} ${FINDINGS})
message(STATUS "${count} seeds in ${CORPUS}")
execute_process(COMMAND ${HARNESS} -max_total_time=${SECONDS} -timeout=30 -rss_limit_mb=3072
                        -artifact_prefix=${FINDINGS} -print_final_stats=1 ${WORK} ${CORPUS}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${HARNESS} found a fault (exit ${rc}); its input is in ${FINDINGS}")
endif()
