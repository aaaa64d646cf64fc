# Writes the C++ source that holds the three built-in faces, the files of
# Debian's ttf-bitstream-vera. Run as a script:
#   cmake -DVERA_DIR=<dir> -DOUT=<file.cpp> -P builtin_faces.cmake
set(faces "vcVeraSansData|Vera.ttf|65932"
          "vcVeraSerifData|VeraSe.ttf|60280"
          "vcVeraSansMonoData|VeraMono.ttf|49224")
set(text "// Generated at build time from ${VERA_DIR}; do not edit.\n#include \"text/fonts/builtin_faces.h\"\n")
foreach(face ${faces})
  string(REPLACE "|" ";" parts "${face}")
  list(GET parts 0 symbol)
  list(GET parts 1 file)
  list(GET parts 2 size)
  set(path "${VERA_DIR}/${file}")
  file(SIZE "${path}" actual)
  if(NOT actual EQUAL size)
    message(FATAL_ERROR "${path} has ${actual} bytes, the built-in face needs ${size} (ttf-bitstream-vera)")
  endif()
  file(READ "${path}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
  string(APPEND text "alignas(16) extern const uint8_t ${symbol}[${size}] = {\n${bytes}\n};\n")
endforeach()
file(WRITE "${OUT}.tmp" "${text}")
file(RENAME "${OUT}.tmp" "${OUT}")
