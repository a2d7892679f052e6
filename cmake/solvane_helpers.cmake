include(GoogleTest)

# solvane_add_test(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable; its cases are discovered when CTest runs, so a build never
# starts a test. Tests run under Qt's offscreen platform and know the build's bin folder
# as the compile definition SOLVANE_BIN_DIR. (CMake 3.25 splits a list-valued ENVIRONMENT
# of discovered tests, so only one variable travels through the environment.)
function(solvane_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE solvane_compile_options solvane_test_main ${T_LIBS})
  target_compile_definitions(${name} PRIVATE SOLVANE_BIN_DIR="${SOLVANE_BIN_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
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

# Compiles a checked-in text file into the code as `const char SYMBOL[]` (solvane_embed_text.cmake)
# and sets OUT_VAR to the generated source, rebuilt whenever the file changes:
#   solvane_embed_text(<out_var> INPUT <file> SYMBOL <name> NAME <generated file stem>)
function(solvane_embed_text out_var)
  cmake_parse_arguments(ARG "" "INPUT;SYMBOL;NAME" "" ${ARGN})
  set(generated ${CMAKE_BINARY_DIR}/generated/${ARG_NAME}.cpp)
  add_custom_command(
    OUTPUT ${generated}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${ARG_INPUT} -DOUTPUT=${generated} -DSYMBOL=${ARG_SYMBOL} -P
            ${CMAKE_SOURCE_DIR}/cmake/solvane_embed_text.cmake
    DEPENDS ${ARG_INPUT} ${CMAKE_SOURCE_DIR}/cmake/solvane_embed_text.cmake
    VERBATIM)
  set(${out_var} ${generated} PARENT_SCOPE)
endfunction()
