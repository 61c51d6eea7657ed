# One smoke run of a harness: replays every file of its seed corpus, then
# tries RUNS mutations drawn from SEED (a fixed seed: the same verdict
# on every machine, so that a landing is never refused by luck). New inputs go to WORK (emptied first), never into the
# committed corpus; a finding is saved under FINDINGS and fails the test.
#   cmake -DHARNESS=... -DCORPUS=... -DWORK=... -DFINDINGS=... -DRUNS=... -DSEED=... -P Smoke.cmake
file(GLOB seeds ${CORPUS}/*)
list(LENGTH seeds count)
if(count EQUAL 0)
  message(FATAL_ERROR "no seed corpus in ${CORPUS}")
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK} ${FINDINGS})
message(STATUS "${count} seeds in ${CORPUS}")
execute_process(COMMAND ${HARNESS} -seed=${SEED} -runs=${RUNS} -timeout=30 -rss_limit_mb=3072
                        -artifact_prefix=${FINDINGS} -print_final_stats=1 ${WORK} ${CORPUS}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${HARNESS} found a fault (exit ${rc}); its input is in ${FINDINGS}")
endif()
