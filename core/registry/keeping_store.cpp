/*
 * Refuses deletions that would touch listed keys or values and forwards the others to the store
 * below. The constructor resolves each entry into maps searched by folded full name: keys_ for
 * kept keys, values_ for kept values, and way_ for the keys leading to either. A deletion then
 * asks the target where its key really is and looks that name up, while Note gathers what was
 * spared.
 */
#include "core/registry/keeping_store.h"

#include "core/registry/reg_export.h"
#include "core/registry/reg_name_order.h"
#include "core/text/cp932.h"

namespace tidra {
namespace {

std::vector<std::u16string> Names(std::u16string_view path) {
  std::vector<std::u16string> names;
  for (std::size_t start = 0; start < path.size();) {
    std::size_t end = path.find(u'\\', start);
    if (end == std::u16string_view::npos) end = path.size();
    names.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

// A count of 0 gives the empty path, which opens the root itself; Resolve relies on this for its
// last attempt.
std::u16string Joined(const std::vector<std::u16string>& names, std::size_t count) {
  std::u16string path;
  for (std::size_t i = 0; i < count; ++i) path += (i == 0 ? u"" : u"\\") + names[i];
  return path;
}

std::u16string ShownValue(const std::u16string& key, std::u16string_view name) {
  return key + u'\t' + (name.empty() ? std::u16string(u"(Default)") : std::u16string(name));
}

// A handle of the store below, closed with the object.
class Opened {
 public:
  Opened(RegistryStore& store, KeyHandle base, std::u16string_view subkey, std::uint32_t options)
      : store_(store) {
    open_ = store_.OpenKeyW(base, subkey, options, reg::kKeyRead, &handle_) == reg::kSuccess;
  }
  Opened(RegistryStore& store, KeyHandle base, std::string_view subkey) : store_(store) {
    open_ = store_.OpenKey(base, subkey, 0, &handle_) == reg::kSuccess;
  }
  ~Opened() {
    if (open_) store_.CloseKey(handle_);
  }
  Opened(const Opened&) = delete;
  Opened& operator=(const Opened&) = delete;
  bool IsOpen() const { return open_; }
  KeyHandle Handle() const { return handle_; }

 private:
  RegistryStore& store_;
  KeyHandle handle_ = 0;
  bool open_ = false;
};

}  // namespace

// current_user_ has to be set before the entries are resolved, because Resolve builds the shown
// paths with it.
KeepingStore::KeepingStore(RegistryStore& target, const KeepList& list)
    : ForwardingStore(target), current_user_(CurrentUserPath(target)) {
  for (const KeptEntry& entry : list) Resolve(entry);
}

void KeepingStore::AddWay(const std::u16string& path, bool leads_to_missing) {
  // The search starts at 1 to skip the leading separator: "\A\B\C" marks "\A", then "\A\B", then
  // the whole path. Once one missing entry has set leads_to_missing on a key, later entries cannot
  // clear it.
  for (std::size_t end = path.find(u'\\', 1);; end = path.find(u'\\', end + 1)) {
    const std::u16string above = path.substr(0, end);
    Way& way = way_[FoldRegName(above)];
    if (way.shown.empty()) way.shown = RegistryPathOf(above, current_user_);
    way.leads_to_missing = way.leads_to_missing || leads_to_missing;
    if (end == std::u16string::npos) return;
  }
}

void KeepingStore::Resolve(const KeptEntry& entry) {
  const KeyHandle root = RootKeyValue(entry.root);
  const std::vector<std::u16string> names = Names(entry.subkey);
  // The deepest key of the path that exists, and where it really is.
  std::size_t existing = names.size() + 1;
  std::u16string place;
  std::u16string stored_value;
  bool value_there = false;
  // Tries the longest path first and shortens it by one name at a time. For A\B\C with C missing,
  // the loop stops at existing = 2 and "\C" is added to the place below. If not even the empty
  // path opens, the last decrement wraps existing round to the largest size_t, which the test
  // after the loop catches.
  while (existing-- > 0) {
    const Opened key(target(), root, Joined(names, existing), 0);
    if (!key.IsOpen()) continue;
    if (target().QueryKeyPathW(key.Handle(), &place) != reg::kSuccess) return;
    if (entry.value && existing == names.size()) {
      std::u16string name;
      std::uint32_t type = 0;
      std::string data;
      for (std::uint32_t i = 0;
           !value_there && target().EnumValueW(key.Handle(), i, &name, &type, &data) == reg::kSuccess; ++i) {
        // The stored spelling is kept for display, as it may differ from the entry in letter case.
        value_there = CompareRegNames(name, *entry.value) == 0;
        if (value_there) stored_value = name;
      }
    }
    break;
  }
  if (existing > names.size()) return;  // not even the root is there
  for (std::size_t i = existing; i < names.size(); ++i) place += u'\\' + names[i];
  const bool missing = existing < names.size() || (entry.value && !value_there);
  const std::u16string folded = FoldRegName(place);
  const std::u16string shown = RegistryPathOf(place, current_user_);
  AddWay(place, missing);
  if (entry.value) {
    const std::u16string value_shown = ShownValue(shown, value_there ? stored_value : *entry.value);
    values_[folded][FoldRegName(*entry.value)] = value_shown;
    // AddWay has just made this way_ element. Its value list lets KeepsKey name the kept values
    // when the key that holds them is refused.
    way_[folded].values.push_back(value_shown);
  } else {
    keys_[folded] = shown;
  }
  // The keys of the path as written, each as itself: a link on the way is kept, not only where it
  // leads.
  for (std::size_t count = 1; count <= existing; ++count) {
    const Opened key(target(), root, Joined(names, count), reg::kOptionOpenLink);
    std::u16string path;
    if (key.IsOpen() && target().QueryKeyPathW(key.Handle(), &path) == reg::kSuccess) AddWay(path, missing);
  }
}

bool KeepingStore::Place(KeyHandle handle, std::u16string* folded, std::u16string* shown) {
  std::u16string path;
  if (target().QueryKeyPathW(handle, &path) != reg::kSuccess) return false;
  *folded = FoldRegName(path);
  if (shown) *shown = RegistryPathOf(path, current_user_);
  return true;
}

const std::u16string* KeepingStore::KeptAbove(const std::u16string& folded) const {
  if (keys_.empty()) return nullptr;
  for (std::size_t end = folded.find(u'\\', 1);; end = folded.find(u'\\', end + 1)) {
    // Beginnings are tried from the shortest, so of nested kept keys the outermost is reported.
    // They end at separators, so a kept "\A\B" does not cover "\A\Bc".
    if (auto it = keys_.find(folded.substr(0, end)); it != keys_.end()) return &it->second;
    if (end == std::u16string::npos) return nullptr;
  }
}

void KeepingStore::Note(const std::u16string& shown) {
  if (noted_.insert(FoldRegName(shown)).second) spared_.push_back(shown);
}

bool KeepingStore::KeepsKey(const std::u16string& folded, bool is_link) {
  // A kept key or anything below it is reported as that entry. A key merely on the way is refused
  // too, but is itself noted only for a missing entry or a link; if it leads to existing entries
  // elsewhere, the refusal adds nothing.
  if (const std::u16string* kept = KeptAbove(folded)) {
    Note(*kept);
    return true;
  }
  const auto way = way_.find(folded);
  if (way == way_.end()) return false;
  for (const std::u16string& value : way->second.values) Note(value);
  if (way->second.leads_to_missing || is_link) Note(way->second.shown);
  return true;
}

RegStatus KeepingStore::DeleteKey(KeyHandle base, std::string_view subkey) {
  {
    // Where the deletion would go: it follows links as the store's does.
    const Opened key(target(), base, subkey);
    std::u16string folded;
    // is_link is false because the key was opened through its links, so it stands for the target.
    // The inner block closes this handle before the deletion is forwarded.
    if (key.IsOpen() && Place(key.Handle(), &folded, nullptr) && KeepsKey(folded, false)) {
      return reg::kAccessDenied;
    }
  }
  return ForwardingStore::DeleteKey(base, subkey);
}

RegStatus KeepingStore::DeleteOpenKey(KeyHandle key) {
  std::u16string folded;
  bool is_link = false;
  // If the store below cannot tell the place or whether it is a link, the deletion is forwarded
  // and that store answers it.
  if (Place(key, &folded, nullptr) && target().QueryIsLink(key, &is_link) == reg::kSuccess &&
      KeepsKey(folded, is_link)) {
    return reg::kAccessDenied;
  }
  return ForwardingStore::DeleteOpenKey(key);
}

// Both DeleteValue forms share this decision. Each passes its own forwarding call, so the store
// below receives the name in the form the caller gave, and the UTF-16 name serves just for the
// lookup.
RegStatus KeepingStore::RemoveValue(KeyHandle key, std::u16string_view name,
                                    const std::function<RegStatus()>& remove) {
  std::u16string folded;
  if (Place(key, &folded, nullptr)) {
    if (const std::u16string* kept = KeptAbove(folded)) {
      Note(*kept);
      return reg::kAccessDenied;
    }
    if (const auto values = values_.find(folded); values != values_.end()) {
      if (const auto value = values->second.find(FoldRegName(name)); value != values->second.end()) {
        Note(value->second);
        return reg::kAccessDenied;
      }
    }
  }
  return remove();
}

RegStatus KeepingStore::DeleteValue(KeyHandle key, std::string_view name) {
  return RemoveValue(key, Cp932ToUtf16(name), [&] { return ForwardingStore::DeleteValue(key, name); });
}

RegStatus KeepingStore::DeleteValueW(KeyHandle key, std::u16string_view name) {
  return RemoveValue(key, name, [&] { return ForwardingStore::DeleteValueW(key, name); });
}

}  // namespace tidra
