# cmake -DOUTPUT=file.cpp -DNAMES="a;b" -DFILES="x.png;y.png" -P embed.cmake
# Writes each file's bytes as a ByteArray-returning function.
set(code "// Generated from assets/*.png; do not edit.\n#include \"assets/pictures.h\"\n\n")
foreach(name file IN ZIP_LISTS NAMES FILES)
  file(READ ${file} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
  string(APPEND code "const ByteArray& ${name}() {\n    // Never destroyed: the detached worker may still read them while the process ends.\n    static const ByteArray& bytes = *new ByteArray{\n    ${bytes}};\n    return bytes;\n}\n\n")
endforeach()
file(WRITE ${OUTPUT}.tmp "${code}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
