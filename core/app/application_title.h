#pragma once
// The application title: what the boxes carry as their caption.

#include <string>
#include <string_view>

namespace tidra {

// The executable's file name (after the last "\" or "/") up to its first full stop, every letter
// after the first in lower case ("TIDRA.EXE" gives "Tidra"). Code page 932.
std::string ApplicationTitle(std::string_view executable_path);

}  // namespace tidra
