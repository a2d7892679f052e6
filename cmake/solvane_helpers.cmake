include(GoogleTest)

# solvane_add_test(<name> SOURCES <files...> LIBS <targets...> [XVFB])
# One GoogleTest executable; its cases are discovered when CTest runs, so a build never
# starts a test. Every test runs under Qt's offscreen platform unless XVFB asks for a
# real X server.
function(solvane_add_test name)
  cmake_parse_arguments(T "XVFB" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE solvane_compile_options solvane_test_main ${T_LIBS})
  set(env QT_QPA_PLATFORM=offscreen SOLVANE_BIN_DIR=${SOLVANE_BIN_DIR} ${T_ENV})
  if(T_XVFB)
    set(env SOLVANE_BIN_DIR=${SOLVANE_BIN_DIR} ${T_ENV})
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES ENVIRONMENT "${env}" LABELS xvfb RUN_SERIAL TRUE)
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES ENVIRONMENT "${env}")
  endif()
endfunction()

# Adds every direct subfolder of the current folder that has a CMakeLists.txt.
function(solvane_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
