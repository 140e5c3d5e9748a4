# Writes a C++ source that holds a compiled catalogue's bytes, for a program that carries its
# catalogue inside it: cmake -DCATALOGUE=tidra.mo -DSOURCE=out.cpp -P embed-catalogue.cmake
file(READ ${CATALOGUE} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n  " bytes "${bytes}")
file(WRITE ${SOURCE}
"// Made by cmake/embed-catalogue.cmake from ${CATALOGUE}.
#include \"platform/win32/win32_language.h\"

namespace tidra::win32 {

const unsigned char kJapaneseCatalogue[] = {
  ${bytes}
};
const std::size_t kJapaneseCatalogueSize = ${size};

}  // namespace tidra::win32
")
