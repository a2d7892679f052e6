# cmake -DWINE64=<path> -DWINESERVER=<path> -DPREFIX=<folder> [-DREMOVE=ON] -P make_wine_prefix.cmake
# Makes a fresh Wine prefix for the run's Wine cases and waits until Wine has written it out; with
# REMOVE, ends the prefix's server and removes the prefix (some 700 MB) after the run.
if(REMOVE)
  if(EXISTS ${PREFIX} AND WINESERVER)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${PREFIX} ${WINESERVER} -k)
  endif()
  file(REMOVE_RECURSE ${PREFIX})
  return()
endif()
if(NOT WINE64 OR NOT WINESERVER)
  message(STATUS "wine64 is not installed: no Wine prefix made, the Wine cases skip")
  return()
endif()
if(EXISTS ${PREFIX})
  # A server left by an interrupted run of this prefix.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${PREFIX} ${WINESERVER} -k)
endif()
file(REMOVE_RECURSE ${PREFIX})
# No display: the prefix needs none, and the run's own X server comes later.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY WINEPREFIX=${PREFIX} WINEDEBUG=-all ${WINE64} wineboot --init
  RESULT_VARIABLE boot_result OUTPUT_VARIABLE boot_output ERROR_VARIABLE boot_output TIMEOUT 100)
# The registry is written when the prefix's server ends, a few seconds after its last process.
execute_process(COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${PREFIX} ${WINESERVER} -w
                RESULT_VARIABLE wait_result TIMEOUT 60)
if(NOT boot_result EQUAL 0 OR NOT EXISTS ${PREFIX}/system.reg)
  message(FATAL_ERROR "wineboot failed (${boot_result}): ${boot_output}")
endif()
message(STATUS "Wine prefix ready: ${PREFIX}")
