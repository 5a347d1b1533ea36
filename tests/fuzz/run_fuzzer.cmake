# Runs one fuzzer for a bounded time on a fresh copy of its seed corpus.
# In: FUZZER (the program), SEEDS (the committed corpus folder), WORK (a folder of the build),
# SECONDS, RSS_MB.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/corpus ${WORK}/artifacts)
if(EXISTS ${SEEDS})
  file(GLOB seeds ${SEEDS}/*)
  file(COPY ${seeds} DESTINATION ${WORK}/corpus)
endif()
execute_process(
  COMMAND ${FUZZER} -max_total_time=${SECONDS} -rss_limit_mb=${RSS_MB} -timeout=10
          -print_final_stats=1 -artifact_prefix=${WORK}/artifacts/ ${WORK}/corpus
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
# libFuzzer reports on standard error; the last lines tell how many inputs it ran.
string(REGEX MATCH "Done [0-9]+ runs in [0-9]+ second" done "${output}")
string(REGEX MATCH "stat::number_of_executed_units: [0-9]+" units "${output}")
message(STATUS "${done}; ${units}")
if(NOT result EQUAL 0)
  message("${output}")
  file(GLOB artifacts ${WORK}/artifacts/*)
  message(FATAL_ERROR "${FUZZER} failed (${result}); the input that failed: ${artifacts}")
endif()
