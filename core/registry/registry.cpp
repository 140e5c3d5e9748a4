#include "core/registry/registry.h"

#include <algorithm>
#include <exception>

#include "core/registry/winutil.h"
#include "core/text/cp932.h"

namespace tidra {

TRegistry::TRegistry(RegistryStore& store)
    : store_(store),
      root_(RootKeyValue(RegKey::HKEY_CURRENT_USER)),
      uncaught_at_creation_(std::uncaught_exceptions()) {}

TRegistry::~TRegistry() noexcept(false) {
  CloseCurrent();
  if (std::uncaught_exceptions() > uncaught_at_creation_) {
    try {
      store_.Commit();
    } catch (...) {
      // The error already on its way out wins; the store stays dirty for the next commit.
    }
    return;
  }
  store_.Commit();
}

void TRegistry::SelectRoot(KeyHandle root) {
  if (root != root_) CloseCurrent();
  root_ = root;
}

KeyHandle TRegistry::BaseOf(std::string_view key_path, std::string_view* rest) const {
  if (!key_path.empty() && key_path.front() == '\\') {
    *rest = key_path.substr(1);
    return root_;
  }
  *rest = key_path;
  return current_ ? *current_ : root_;
}

bool TRegistry::OpenPath(std::string_view key_path, bool create) {
  std::string_view rest;
  const KeyHandle base = BaseOf(key_path, &rest);
  KeyHandle opened = 0;
  const RegStatus status = create && !key_path.empty()
                               ? store_.CreateKey(base, rest, reg::kKeyAllAccess, &opened)
                               : store_.OpenKey(base, rest, reg::kKeyAllAccess, &opened);
  if (status != reg::kSuccess) return false;
  CloseCurrent();
  current_ = opened;
  return true;
}

void TRegistry::ListNames(std::vector<std::string>& list, bool values) {
  list.clear();
  if (!current_) return;
  std::uint32_t subkeys = 0;
  std::uint32_t value_count = 0;
  if (store_.QueryInfoKey(*current_, &subkeys, &value_count) != reg::kSuccess) return;
  const std::uint32_t count = values ? value_count : subkeys;
  list.reserve(count);
  std::string name;
  for (std::uint32_t i = 0; i < count; ++i) {
    const RegStatus status =
        values ? store_.EnumValue(*current_, i, &name) : store_.EnumKey(*current_, i, &name);
    // The key may have shrunk since the query; what is left is not there to list.
    if (status != reg::kSuccess) break;
    list.push_back(name);
  }
}

void TRegistry::ListSubkeys(std::vector<std::string>& list) { ListNames(list, false); }

void TRegistry::ListValues(std::vector<std::string>& list) { ListNames(list, true); }

namespace {

// A handle of the store, closed however the block that holds it is left.
class OpenedKey {
 public:
  OpenedKey(RegistryStore& store, KeyHandle key) : store_(store), key_(key) {}
  ~OpenedKey() { store_.CloseKey(key_); }
  OpenedKey(const OpenedKey&) = delete;
  OpenedKey& operator=(const OpenedKey&) = delete;

 private:
  RegistryStore& store_;
  KeyHandle key_;
};

}  // namespace

bool TRegistry::DeleteTree(std::string_view key_path) {
  std::string_view rest;
  const KeyHandle base = BaseOf(key_path, &rest);
  return DeleteTreeFrom(base, rest);
}

bool TRegistry::DeleteTreeFrom(KeyHandle base, std::string_view path) {
  // Opened as itself: a link goes as the link, and what it points at, which may lie outside the
  // tree or above it, stays. A key that cannot be opened so is left, since deleting it by name
  // would reach a link's target.
  KeyHandle key = 0;
  if (store_.OpenKeyNoFollow(base, path, reg::kKeyAllAccess, &key) != reg::kSuccess) return false;
  {
    const OpenedKey opened(store_, key);
    bool is_link = false;
    if (store_.QueryIsLink(key, &is_link) == reg::kSuccess && is_link) {
      return store_.DeleteOpenKey(key) == reg::kSuccess;
    }
    std::uint32_t subkeys = 0;
    if (store_.QueryInfoKey(key, &subkeys, nullptr) == reg::kSuccess) {
      std::string name;
      // From the last index down, so a deletion never shifts a name not yet visited.
      for (std::uint32_t i = subkeys; i-- > 0;) {
        if (store_.EnumKey(key, i, &name) == reg::kSuccess) DeleteTreeFrom(key, name);
      }
    }
  }
  return store_.DeleteKey(base, path) == reg::kSuccess;
}

bool TRegistry::RemoveValue(std::string_view name) {
  if (!current_) return false;
  return store_.DeleteValue(*current_, name) == reg::kSuccess;
}

void TRegistry::PutString(std::string_view name, std::string_view text) {
  if (current_) {
    std::string data(text);
    data.push_back('\0');
    if (store_.SetValue(*current_, name, reg::kRegSz, data) == reg::kSuccess) return;
  }
  std::string message = "'";
  message.append(name);
  message.append(Utf8ToCp932("' の設定に失敗しました"));
  throw ERegistryException(message);
}

std::optional<std::string> TRegistry::ReadData(std::string_view name,
                                               std::initializer_list<std::uint32_t> types) {
  if (!current_) return std::nullopt;
  std::uint32_t type = reg::kRegNone;
  std::string data;
  if (store_.QueryValue(*current_, name, &type, &data) != reg::kSuccess) return std::nullopt;
  if (std::find(types.begin(), types.end(), type) == types.end()) return std::nullopt;
  return data;
}

std::optional<std::string> TRegistry::ReadString(std::string_view name) {
  std::optional<std::string> text = ReadData(name, {reg::kRegSz, reg::kRegExpandSz});
  if (text) text->resize(std::min(text->size(), text->find('\0')));
  return text;
}

std::optional<std::uint32_t> TRegistry::ReadDword(std::string_view name) {
  const std::optional<std::string> data = ReadData(name, {reg::kRegDword});
  if (!data || data->size() != 4) return std::nullopt;
  std::uint32_t number = 0;
  for (int i = 3; i >= 0; --i) number = number << 8 | static_cast<unsigned char>((*data)[i]);
  return number;
}

void TRegistry::CloseCurrent() {
  if (!current_) return;
  store_.CloseKey(*current_);
  current_.reset();
}

}  // namespace tidra
