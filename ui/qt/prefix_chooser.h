#pragma once
// The small list in which the Linux window, started without WINEPREFIX, asks which of the user's
// prefixes to clean: a row for each (launcher, name, folder, whether Wine runs in it now), the
// last pick selected. Enter or a double click opens the selected one; Esc or closing the list
// opens none.

#include <cstddef>
#include <optional>
#include <vector>

#include "core/app/backups.h"

namespace tidra {

// The row picked; nullopt when the user closed the list without one.
std::optional<std::size_t> ChoosePrefix(const std::vector<FoundPrefix>& prefixes,
                                        std::size_t preselected);

}  // namespace tidra
