#pragma once
// One registry value: its name, its type and its data as stored.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "core/registry/store.h"

namespace tidra {

// One value in a single allocation: the name's UTF-16 units, then the data bytes. A large
// registry holds millions of values, most with short names and data, so a std::string for each
// would cost more than the value itself.
class RegValue {
 public:
  RegValue() = default;
  RegValue(std::u16string_view name, std::uint32_t type, std::string_view data);
  RegValue(const RegValue& other) : RegValue(other.name(), other.type(), other.data()) {}
  RegValue& operator=(const RegValue& other);
  // A value moved from is the empty unnamed value of type REG_NONE.
  RegValue(RegValue&& other) noexcept { *this = std::move(other); }
  RegValue& operator=(RegValue&& other) noexcept {
    units_ = std::move(other.units_);
    data_size_ = std::exchange(other.data_size_, 0);
    name_units_ = std::exchange(other.name_units_, 0);
    type_ = std::exchange(other.type_, reg::kRegNone);
    return *this;
  }

  // "" is the unnamed value.
  std::u16string_view name() const { return {units_.get(), name_units_}; }
  std::uint32_t type() const { return type_; }
  // Bytes as stored; strings are UTF-16LE, normally with their final zero.
  std::string_view data() const {
    return {reinterpret_cast<const char*>(units_.get() + name_units_), data_size_};
  }

  friend bool operator==(const RegValue& a, const RegValue& b) {
    return a.type() == b.type() && a.name() == b.name() && a.data() == b.data();
  }

 private:
  std::unique_ptr<char16_t[]> units_;
  std::size_t data_size_ = 0;
  std::uint32_t name_units_ = 0;
  std::uint32_t type_ = reg::kRegNone;
};

}  // namespace tidra
