/*
 * Packs a value's name and data into one buffer; copying a value goes through the same
 * constructor.
 */
#include "core/registry/reg_value.h"

#include <algorithm>
#include <cstring>

#include "core/text/exception.h"

namespace tidra {

RegValue::RegValue(std::u16string_view name, std::uint32_t type, std::string_view data)
    : data_size_(data.size()), name_units_(static_cast<std::uint32_t>(name.size())), type_(type) {
  if (name.size() > 0xFFFFFFFFu) throw Exception("value name too long");
  // An odd byte count rounds up: a 3-unit name with 5 bytes takes 3 + 3 = 6 units.
  const std::size_t units = name.size() + (data.size() + 1) / 2;
  if (units == 0) return;
  units_ = std::make_unique_for_overwrite<char16_t[]>(units);
  std::copy(name.begin(), name.end(), units_.get());
  if (!data.empty()) std::memcpy(units_.get() + name.size(), data.data(), data.size());
}

RegValue& RegValue::operator=(const RegValue& other) {
  // The copy is finished before the move, so a failed allocation leaves this value unchanged.
  if (this != &other) *this = RegValue(other);
  return *this;
}

}  // namespace tidra
