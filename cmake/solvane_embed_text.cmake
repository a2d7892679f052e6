# cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DSYMBOL=<name> -P solvane_embed_text.cmake
# Writes a C++ source that holds the UTF-8 text of INPUT as `extern const char SYMBOL[]`.
file(READ ${INPUT} content)
string(FIND "${content}" ")solvane_embed\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw-string delimiter")
endif()
file(WRITE ${OUTPUT}.tmp
     "// Generated from ${INPUT}; do not edit.\nextern const char ${SYMBOL}[];\nconst char ${SYMBOL}[] = R\"solvane_embed(${content})solvane_embed\";\n")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
