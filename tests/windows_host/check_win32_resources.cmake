# Compiles the resource script with windres, reads the result back as a script and checks the
# resources the program and the updater rely on.
execute_process(
  COMMAND ${WINDRES} -I${SOURCE_DIR} -I${GENERATED_DIR} --input-format=rc --output-format=res
          -i ${SOURCE_DIR}/Runner.rc -o ${OUTPUT_DIR}/solvane.res
  RESULT_VARIABLE compile_result ERROR_VARIABLE compile_error)
if(NOT compile_result EQUAL 0)
  message(FATAL_ERROR "windres failed: ${compile_error}")
endif()
execute_process(
  COMMAND ${WINDRES} --input-format=res --output-format=rc -i ${OUTPUT_DIR}/solvane.res
  RESULT_VARIABLE dump_result OUTPUT_VARIABLE script ERROR_VARIABLE dump_error)
if(NOT dump_result EQUAL 0)
  message(FATAL_ERROR "windres could not read the result back: ${dump_error}")
endif()

function(expect pattern what)
  if(NOT script MATCHES "${pattern}")
    message(FATAL_ERROR "missing ${what} (pattern ${pattern})")
  endif()
endfunction()

# Icon group 101: seven 32-bit images of 16, 24, 32, 48, 64, 128 and 256 (stored as 0) pixels.
expect("101 14 /\\* RT_GROUP_ICON \\*/" "icon group 101")
expect("Has 7 elements" "seven icon images")
foreach(octal 020 030 040 060 100 200 000)
  expect("\"\\\\${octal}\\\\${octal}\\\\000\\\\000\", 1, 32," "a 32-bit icon image of size \\${octal} (octal)")
endforeach()

# Version block.
expect("FILEVERSION 1, 2, 1, 6" "file version")
expect("PRODUCTVERSION 1, 2, 1, 6" "product version")
expect("FILEOS 0x4\n" "OS Windows 32-bit")
expect("FILETYPE 0x1\n" "file type application")
expect("BLOCK \"040904e4\"" "string table 0x0409 / 1252")
expect("VALUE \"Translation\", 0x409, 1252" "translation")
foreach(entry "FileVersion\", \"1.2.1\\+6" "ProductVersion\", \"1.2.1\\+6" "FileDescription\", \"solvane"
              "InternalName\", \"solvane" "ProductName\", \"solvane" "OriginalFilename\", \"solvane.exe"
              "CompanyName\", \"${MAKER_NAME}")
  expect("VALUE \"${entry}\"\n" "version entry ${entry}")
endforeach()
expect("VALUE \"LegalCopyright\", \"" "legal notice")

# The update key: exactly its 44 characters, no terminator.
if(NOT script MATCHES "\"EDDSAPUB\" \"EDDSA\"[^\n]*\nBEGIN\n  L\"([^\"]*)\"\nEND")
  message(FATAL_ERROR "missing the EDDSA/EDDSAPUB resource")
endif()
string(REGEX MATCHALL "[0-9a-f][0-9a-f][0-9a-f][0-9a-f]" words "${CMAKE_MATCH_1}")
set(stored "")
foreach(word ${words})
  string(SUBSTRING "${word}" 2 2 low)
  string(SUBSTRING "${word}" 0 2 high)
  string(APPEND stored "${low}${high}")
endforeach()
string(HEX "${UPDATE_KEY}" expected_key)
if(NOT stored STREQUAL expected_key)
  message(FATAL_ERROR "EDDSAPUB holds ${stored}, expected ${expected_key}")
endif()

# Manifest 1 (type 24).
expect("Type: 24\n+   Name: 1\\." "manifest 1")
file(READ ${OUTPUT_DIR}/solvane.res res_hex HEX)
foreach(text "requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"" ">PerMonitorV2<"
             "supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"")
  string(HEX "${text}" text_hex)
  string(FIND "${res_hex}" "${text_hex}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the manifest lacks ${text}")
  endif()
endforeach()
message(STATUS "resources ok")
