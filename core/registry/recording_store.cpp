/*
 * Records registry deletions, in one of two modes. In immediate mode calls go to the store below,
 * and deletions that succeed there are listed in record_. Otherwise the store below stays as it is
 * until Apply: Remove and DeleteValue add to record_, deleted_ and hidden_, and the opens, counts,
 * enumerations and queries consult these so that callers see the deletions as made. Keys are
 * matched by folded full name, so all handles to one key agree. Creating keys and setting values
 * are refused in both modes.
 */
#include "core/registry/recording_store.h"

#include <algorithm>
#include <utility>

#include "core/registry/reg_name_order.h"
#include "core/text/cp932.h"

namespace tidra {
namespace {

// The names of a path, "" between two separators and at either end left out.
std::vector<std::u16string_view> Names(std::u16string_view path) {
  // The results are views into path, which has to outlive them; Open also works out offsets from
  // where they point.
  std::vector<std::u16string_view> names;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find(u'\\', start);
    if (end == std::u16string_view::npos) end = path.size();
    if (end > start) names.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

// The folded full name of the parent, and the folded name of the key itself.
std::pair<std::u16string, std::u16string> SplitLast(const std::u16string& folded) {
  // "\A\B\C" gives "\A\B" and "C".
  const std::size_t slash = folded.rfind(u'\\');
  if (slash == std::u16string::npos) return {std::u16string(), folded};
  return {folded.substr(0, slash), folded.substr(slash + 1)};
}

void Forget(std::vector<std::pair<std::u16string, std::uint32_t>>& listed,
            const std::u16string& folded_name) {
  // The other entries keep their target indexes. A recorded deletion removes nothing from the
  // store below, so its numbering has no gap to close.
  std::erase_if(listed, [&](const auto& entry) { return entry.first == folded_name; });
}

}  // namespace

RecordingStore::RecordingStore(RegistryStore& target, Deletions deletions)
    : target_(target), immediate_(deletions == Deletions::kImmediate) {}

RecordingStore::~RecordingStore() {
  // Closes what callers left open: keys_ holds the handles given out while recording, passed_
  // those of immediate mode. Root handles are in roots_ and are not closed.
  for (const auto& [handle, key] : keys_) target_.CloseKey(handle);
  for (KeyHandle handle : passed_) target_.CloseKey(handle);
}

RegStatus RecordingStore::Opened(RegStatus status, KeyHandle* result) {
  if (status == reg::kSuccess) passed_.insert(*result);
  return status;
}

template <typename RemoveKey>
RegStatus RecordingStore::RemoveAtOnce(KeyHandle key, RemoveKey remove) {
  // Where it is and what it is, asked before it goes; the store below decides whether it goes.
  RecordedDeletion deletion;
  bool is_link = false;
  // If either question fails, the deletion still goes ahead and its status is returned, but it is
  // not added to record_.
  const bool known = target_.QueryKeyPathW(key, &deletion.path) == reg::kSuccess &&
                     target_.QueryIsLink(key, &is_link) == reg::kSuccess;
  const RegStatus status = remove();
  if (status == reg::kSuccess && known) {
    deletion.what = is_link ? RecordedDeletion::What::kLink : RecordedDeletion::What::kKey;
    record_.push_back(std::move(deletion));
  }
  return status;
}

RegStatus RecordingStore::RemoveValueAtOnce(KeyHandle key, std::string_view name) {
  // Most names asked for are not there: one query tells, without listing the values, and the
  // store below answers the deletion as it will.
  if (target_.QueryValue(key, name, nullptr, nullptr) != reg::kSuccess) {
    return target_.DeleteValue(key, name);
  }
  // The value as stored, found the way the store finds it, before it goes.
  const std::u16string wanted = Cp932ToUtf16(name);
  std::u16string stored;
  std::uint32_t type = 0;
  std::string data;
  bool found = false;
  // found is tested before the next call, so the match is the last value read and stored, type and
  // data still describe it after the loop.
  for (std::uint32_t i = 0; !found && target_.EnumValueW(key, i, &stored, &type, &data) == reg::kSuccess;
       ++i) {
    found = CompareRegNames(stored, wanted) == 0;
  }
  RecordedDeletion deletion{RecordedDeletion::What::kValue, {}, {}, std::string(name)};
  found = found && target_.QueryKeyPathW(key, &deletion.path) == reg::kSuccess;
  // The deletion is made even when the listing did not turn the value up; then it is just not
  // recorded.
  const RegStatus status = target_.DeleteValue(key, name);
  if (status == reg::kSuccess && found) {
    deletion.values.emplace_back(stored, type, data);
    record_.push_back(std::move(deletion));
  }
  return status;
}

const std::u16string& RecordingStore::RootPath(KeyHandle root) {
  // Each root is asked once. A failure is remembered as an empty path, which Find turns into
  // kInvalidHandle for that root.
  auto [it, added] = root_paths_.try_emplace(root);
  if (added) {
    KeyHandle key = 0;
    if (target_.OpenKeyW(root, u"", 0, 0, &key) == reg::kSuccess) {
      if (target_.QueryKeyPathW(key, &it->second) != reg::kSuccess) it->second.clear();
      target_.CloseKey(key);
    }
  }
  return it->second;
}

bool RecordingStore::IsDeleted(std::u16string_view folded) const {
  // Remove keeps shortest_deleted_ at the length of the shortest deleted name, so anything shorter
  // is answered without a lookup.
  return folded.size() >= shortest_deleted_ && deleted_.find(folded) != deleted_.end();
}

// Whether the name or a key above it is deleted. With "\A\B" deleted, shortest_deleted_ is 4: in
// "\A\B\C" the search from 4 finds the separator there and tests "\A\B", a hit. In "\A\Bx" it
// finds none and tests the whole name, which is no hit.
bool RecordingStore::PassesDeleted(std::u16string_view folded) const {
  if (folded.size() < shortest_deleted_) return false;
  // A beginning shorter than every deleted name is none of them.
  for (std::size_t end = folded.find(u'\\', std::max<std::size_t>(shortest_deleted_, 1));;
       end = folded.find(u'\\', end + 1)) {
    if (deleted_.find(folded.substr(0, end)) != deleted_.end()) return true;
    if (end == std::u16string_view::npos) return false;
  }
}

// Sets *found only with kSuccess. A handle whose key was recorded as deleted gives kKeyDeleted,
// and one that is neither tracked here nor a root gives kInvalidHandle. Roots get their entry on
// first use, with all access, as they are never opened through this layer.
RegStatus RecordingStore::Find(KeyHandle key, const Key** found) {
  if (auto it = keys_.find(key); it != keys_.end()) {
    if (it->second.deleted) return reg::kKeyDeleted;
    *found = &it->second;
    return reg::kSuccess;
  }
  if (!IsRootKey(key) || RootPath(key).empty()) return reg::kInvalidHandle;
  auto [it, added] = roots_.try_emplace(key);
  if (added) {
    it->second = {RootPath(key), FoldRegName(RootPath(key)), reg::kKeyAllAccess};
    // Something below this root may have been deleted through another handle before the root was
    // first used, so an existing Hidden is attached now.
    if (auto hidden = hidden_.find(it->second.folded); hidden != hidden_.end()) {
      it->second.hidden = &hidden->second;
    }
  }
  *found = &it->second;
  return reg::kSuccess;
}

RecordingStore::Key& RecordingStore::Track(KeyHandle handle, std::u16string path,
                                           std::u16string folded, std::uint32_t access) {
  // Assigning the whole entry clears what an earlier key with the same handle value left. The
  // deleted mark and the hidden names are then looked up, so a handle opened after a deletion
  // behaves like one opened before it.
  Key& key = keys_[handle];
  key = {std::move(path), std::move(folded), access};
  key.deleted = IsDeleted(key.folded);
  if (auto it = hidden_.find(key.folded); it != hidden_.end()) key.hidden = &it->second;
  return key;
}

// Keys hold plain pointers to the elements of hidden_, so an element has to stay where it is once
// made. A new one is attached to every open handle and root with that name; without this they
// would go on listing what is hidden.
RecordingStore::Hidden& RecordingStore::HiddenBelow(const std::u16string& folded) {
  auto [it, added] = hidden_.try_emplace(folded);
  if (added) {
    for (auto& [handle, key] : keys_) {
      if (key.folded == folded) key.hidden = &it->second;
    }
    for (auto& [root, key] : roots_) {
      if (key.folded == folded) key.hidden = &it->second;
    }
  }
  return it->second;
}

// Takes over the handle: it is tracked on success and closed on failure, so the caller must not
// close it in either case.
RegStatus RecordingStore::Adopt(KeyHandle handle, std::uint32_t access, KeyHandle* result) {
  std::u16string path;
  if (target_.QueryKeyPathW(handle, &path) != reg::kSuccess) {
    target_.CloseKey(handle);
    return reg::kInvalidHandle;
  }
  std::u16string folded = FoldRegName(path);
  Track(handle, std::move(path), std::move(folded), access);
  *result = handle;
  return reg::kSuccess;
}

RegStatus RecordingStore::Open(KeyHandle base, std::u16string_view subkey, bool follow_last,
                               std::uint32_t access, KeyHandle* result) {
  const std::uint32_t options = follow_last ? 0 : reg::kOptionOpenLink;
  const Key* from = nullptr;
  // A deleted base ends here. Other failures leave from null, and the store below then gives its
  // own answer to the bad handle.
  if (const RegStatus status = Find(base, &from); status == reg::kKeyDeleted) return status;
  KeyHandle opened = 0;
  // With nothing deleted yet there is nothing to compare with, so the walk over the path is
  // skipped.
  if (deleted_.empty() || from == nullptr) {
    const RegStatus status = target_.OpenKeyW(base, subkey, options, access, &opened);
    return status == reg::kSuccess ? Adopt(opened, access, result) : status;
  }

  // The path as written, from where base really is, and where it leads. The record holds where
  // keys really are, so a deleted key on the way is a beginning of the path as written, or, where
  // a link led elsewhere, of the place it led to.
  // Folding keeps each unit where it is, the separators too: the names are taken from it.
  const std::u16string folded_subkey = FoldRegName(subkey);
  const std::vector<std::u16string_view> names = Names(folded_subkey);
  // With base "\R" and the subkey "A\BC", written grows to "\R\A\BC" and ends holds 4 and 7, the
  // lengths up to each name.
  std::u16string written = from->folded;
  std::vector<std::size_t> ends;  // where each name ends in written
  for (std::u16string_view name : names) {
    written += u'\\';
    written += name;
    ends.push_back(written.size());
  }
  // Tested before opening, so a path whose own spelling runs through a deleted key costs no call
  // below.
  if (PassesDeleted(written)) return reg::kFileNotFound;
  const RegStatus status = target_.OpenKeyW(base, subkey, options, access, &opened);
  if (status != reg::kSuccess) return status;
  std::u16string path;
  bool gone = target_.QueryKeyPathW(opened, &path) != reg::kSuccess;
  std::u16string reached = FoldRegName(path);
  // When both names are equal, no link changed the path, and written has passed the test above.
  if (!gone && reached != written) {
    // Each key on the way, where the links before it led and where its own led.
    std::u16string at = from->folded;
    // Suppose "\R\L" links to "\R\T" and "\R\T\X" is deleted. Opening "L\X" from "\R" passes the
    // test on "\R\L\X". Here the first round finds "\R\L" present and moves at to "\R\T"; the
    // second tests "\R\T\X" and sets gone.
    for (std::size_t i = 0; i < names.size() && !gone; ++i) {
      gone = IsDeleted(at + u'\\' + std::u16string(names[i]));
      const std::size_t end =
          static_cast<std::size_t>(names[i].data() - folded_subkey.data()) + names[i].size();
      // The last name takes the place already reached, which saves an open and is right for a link
      // opened as itself too. Names before it are opened through their links. end was measured in
      // the folded subkey and cuts the original one, as both have the same positions.
      at = i + 1 == names.size() ? reached
                                 : Reach(base, subkey.substr(0, end), written.substr(0, ends[i]));
      gone = gone || at.empty() || IsDeleted(at);
    }
  }
  if (gone) {
    target_.CloseKey(opened);
    return reg::kFileNotFound;
  }
  // Where it is was asked for above already.
  Track(opened, std::move(path), std::move(reached), access);
  *result = opened;
  return reg::kSuccess;
}

std::u16string RecordingStore::Reach(KeyHandle base, std::u16string_view subkey,
                                     const std::u16string& written) {
  // Remembered by the folded path as written, so opening many keys below one link asks the store
  // below once. A failure stays as an empty string, which Open takes as gone.
  auto [it, added] = reached_.try_emplace(written);
  if (!added) return it->second;
  KeyHandle key = 0;
  std::u16string path;
  if (target_.OpenKeyW(base, subkey, 0, 0, &key) == reg::kSuccess) {
    if (target_.QueryKeyPathW(key, &path) == reg::kSuccess) it->second = FoldRegName(path);
    target_.CloseKey(key);
  }
  return it->second;
}

RegStatus RecordingStore::OpenKey(KeyHandle base, std::string_view subkey, std::uint32_t access,
                                  KeyHandle* result) {
  // No bookkeeping by name is needed in immediate mode, as the store below has really made the
  // deletions; the handle is just remembered for closing.
  if (immediate_) return Opened(target_.OpenKey(base, subkey, access, result), result);
  return Open(base, Cp932ToUtf16(subkey), true, access, result);
}

RegStatus RecordingStore::OpenKeyNoFollow(KeyHandle base, std::string_view subkey,
                                          std::uint32_t access, KeyHandle* result) {
  if (immediate_) return Opened(target_.OpenKeyNoFollow(base, subkey, access, result), result);
  return Open(base, Cp932ToUtf16(subkey), false, access, result);
}

RegStatus RecordingStore::OpenKeyW(KeyHandle base, std::u16string_view subkey,
                                   std::uint32_t options, std::uint32_t access,
                                   KeyHandle* result) {
  if (immediate_) return Opened(target_.OpenKeyW(base, subkey, options, access, result), result);
  return Open(base, subkey, (options & reg::kOptionOpenLink) == 0, access, result);
}

RegStatus RecordingStore::CreateKey(KeyHandle base, std::string_view subkey, std::uint32_t access,
                                    KeyHandle* result) {
  // Opens an existing key and creates none: a missing key gives kAccessDenied. So does a key
  // recorded as deleted, which Open reports as not found, so it cannot be made again.
  const RegStatus status = immediate_ ? Opened(target_.OpenKey(base, subkey, access, result), result)
                                      : Open(base, Cp932ToUtf16(subkey), true, access, result);
  return status == reg::kFileNotFound ? reg::kAccessDenied : status;
}

RegStatus RecordingStore::CloseKey(KeyHandle key) {
  // Forgotten before it is closed, so that the destructor does not close it a second time.
  keys_.erase(key);
  passed_.erase(key);
  return target_.CloseKey(key);
}

RegStatus RecordingStore::QueryInfoKey(KeyHandle key, std::uint32_t* subkeys,
                                       std::uint32_t* values) {
  if (immediate_) return target_.QueryInfoKey(key, subkeys, values);
  const Key* found = nullptr;
  if (const RegStatus status = Find(key, &found); status != reg::kSuccess) return status;
  std::uint32_t all_subkeys = 0;
  std::uint32_t all_values = 0;
  // The values are counted only when asked for: a store may have to decode them for that.
  const RegStatus status =
      target_.QueryInfoKey(key, &all_subkeys, values != nullptr ? &all_values : nullptr);
  if (status != reg::kSuccess) return status;
  // Until Apply the store below still counts the recorded names, so they are taken off here: 5
  // subkeys with 2 of them deleted are reported as 3. Remove relies on this to see a key as empty
  // once its subkeys are recorded.
  if (found->hidden != nullptr) {
    all_subkeys -= static_cast<std::uint32_t>(found->hidden->subkeys.size());
    if (values != nullptr) all_values -= static_cast<std::uint32_t>(found->hidden->values.size());
  }
  if (subkeys != nullptr) *subkeys = all_subkeys;
  if (values != nullptr) *values = all_values;
  return reg::kSuccess;
}

// Turns an index among the visible names into the index the store below uses. With a, b, c, d
// below and b deleted, listed holds a at 0, c at 2 and d at 3, so index 1 becomes 2 and index 3
// gives kNoMoreItems. On false, *status says why.
bool RecordingStore::TargetIndex(KeyHandle handle, const Key& key, std::uint32_t index,
                                 bool values, std::uint32_t* target_index, RegStatus* status) {
  if (key.hidden == nullptr || (values ? key.hidden->values : key.hidden->subkeys).empty()) {
    *target_index = index;
    return true;
  }
  Hidden& hidden = *key.hidden;
  auto& listed = values ? hidden.visible_values : hidden.visible_subkeys;
  bool& complete = values ? hidden.values_listed : hidden.subkeys_listed;
  if (!complete) {
    const std::set<std::u16string>& gone = values ? hidden.values : hidden.subkeys;
    // An earlier attempt may have stopped on an error and left part of the list behind.
    listed.clear();
    std::u16string name;
    for (std::uint32_t i = 0;; ++i) {
      const RegStatus found = values ? target_.EnumValueW(handle, i, &name, nullptr, nullptr)
                                     : target_.EnumKeyW(handle, i, &name);
      if (found == reg::kNoMoreItems) break;
      if (found != reg::kSuccess) {
        *status = found;
        return false;
      }
      std::u16string folded = FoldRegName(name);
      if (gone.count(folded) == 0) listed.emplace_back(std::move(folded), i);
    }
    // Set only after the whole listing, so a failed one is started again at the next call. From
    // then on later deletions strike their name from the list through Forget instead of having it
    // rebuilt.
    complete = true;
  }
  if (index >= listed.size()) {
    *status = reg::kNoMoreItems;
    return false;
  }
  *target_index = listed[index].second;
  return true;
}

template <typename Enumerate>
RegStatus RecordingStore::AtVisibleIndex(KeyHandle key, std::uint32_t index, bool values,
                                         Enumerate enumerate) {
  if (immediate_) return enumerate(index);
  const Key* found = nullptr;
  RegStatus status = Find(key, &found);
  std::uint32_t at = 0;
  // The order of the tests matters: found is null unless Find succeeded.
  if (status != reg::kSuccess || !TargetIndex(key, *found, index, values, &at, &status)) {
    return status;
  }
  return enumerate(at);
}

RegStatus RecordingStore::EnumKey(KeyHandle key, std::uint32_t index, std::string* name) {
  return AtVisibleIndex(key, index, false, [&](std::uint32_t at) {
    return target_.EnumKey(key, at, name);
  });
}

RegStatus RecordingStore::EnumKeyW(KeyHandle key, std::uint32_t index, std::u16string* name) {
  return AtVisibleIndex(key, index, false, [&](std::uint32_t at) {
    return target_.EnumKeyW(key, at, name);
  });
}

RegStatus RecordingStore::EnumValue(KeyHandle key, std::uint32_t index, std::string* name) {
  return AtVisibleIndex(key, index, true, [&](std::uint32_t at) {
    return target_.EnumValue(key, at, name);
  });
}

RegStatus RecordingStore::EnumValueW(KeyHandle key, std::uint32_t index, std::u16string* name,
                                     std::uint32_t* type, std::string* data) {
  return AtVisibleIndex(key, index, true, [&](std::uint32_t at) {
    return target_.EnumValueW(key, at, name, type, data);
  });
}

RegStatus RecordingStore::QueryValue(KeyHandle key, std::string_view name, std::uint32_t* type,
                                     std::string* data) {
  if (immediate_) return target_.QueryValue(key, name, type, data);
  const Key* found = nullptr;
  RegStatus status = Find(key, &found);
  if (status != reg::kSuccess) return status;
  // The store below answers first, so its own errors come back unchanged; the hidden names are
  // searched just for a value it has.
  status = target_.QueryValue(key, name, type, data);
  if (status != reg::kSuccess) return status;
  if (found->hidden != nullptr &&
      found->hidden->values.count(FoldRegName(Cp932ToUtf16(name))) != 0) {
    return reg::kFileNotFound;
  }
  return reg::kSuccess;
}

RegStatus RecordingStore::QueryIsLink(KeyHandle key, bool* is_link) {
  if (immediate_) return target_.QueryIsLink(key, is_link);
  const Key* found = nullptr;
  const RegStatus status = Find(key, &found);
  return status == reg::kSuccess ? target_.QueryIsLink(key, is_link) : status;
}

RegStatus RecordingStore::QueryKeyPathW(KeyHandle key, std::u16string* path) {
  if (immediate_) return target_.QueryKeyPathW(key, path);
  const Key* found = nullptr;
  const RegStatus status = Find(key, &found);
  return status == reg::kSuccess ? target_.QueryKeyPathW(key, path) : status;
}

RegStatus RecordingStore::SetValue(KeyHandle key, std::string_view, std::uint32_t,
                                   std::string_view) {
  const Key* found = nullptr;
  bool is_link = false;
  // Passing through, the store below tells whether the handle is good.
  const RegStatus status = immediate_ ? target_.QueryIsLink(key, &is_link) : Find(key, &found);
  // A good handle is refused and a bad one gets its own error; nothing is written in either mode.
  return status == reg::kSuccess ? reg::kAccessDenied : status;
}

RegStatus RecordingStore::DeleteValue(KeyHandle key, std::string_view name) {
  if (immediate_) return RemoveValueAtOnce(key, name);
  const Key* found = nullptr;
  RegStatus status = Find(key, &found);
  if (status != reg::kSuccess) return status;
  // The right is checked against the access asked for at opening, because the store below is not
  // asked to delete and so cannot refuse.
  if ((found->access & reg::kKeySetValue) == 0) return reg::kAccessDenied;
  const std::u16string wanted = FoldRegName(Cp932ToUtf16(name));
  // A second deletion of the same value finds it missing, as it would after a real one, and is not
  // recorded again.
  if (found->hidden != nullptr && found->hidden->values.count(wanted) != 0) {
    return reg::kFileNotFound;
  }
  // As when the deletion is made at once: most names asked for are not there.
  status = target_.QueryValue(key, name, nullptr, nullptr);
  if (status != reg::kSuccess) return status;
  RecordedDeletion deletion{RecordedDeletion::What::kValue, found->path, {}, std::string(name)};
  std::u16string stored;
  std::uint32_t type = 0;
  std::string data;
  for (std::uint32_t i = 0;; ++i) {
    status = target_.EnumValueW(key, i, &stored, &type, &data);
    if (status == reg::kNoMoreItems) return reg::kFileNotFound;
    if (status != reg::kSuccess) return status;
    if (FoldRegName(stored) == wanted) break;
  }
  // The value is saved as stored, while value_name keeps the caller's cp932 bytes, which Apply
  // passes to DeleteValue.
  deletion.values.emplace_back(stored, type, data);
  record_.push_back(std::move(deletion));
  Hidden& hidden = HiddenBelow(found->folded);
  hidden.values.insert(wanted);
  // A list not yet built needs no change: TargetIndex will leave the name out when it builds it.
  if (hidden.values_listed) Forget(hidden.visible_values, wanted);
  return reg::kSuccess;
}

RegStatus RecordingStore::DeleteKey(KeyHandle base, std::string_view subkey) {
  KeyHandle key = 0;
  if (immediate_) {
    // Opened to be named; deleted by name, as the store below deletes by name.
    const RegStatus opened = target_.OpenKey(base, subkey, 0, &key);
    // A key that cannot be opened is still asked to be deleted, so the status is the one the store
    // below gives to the deletion.
    if (opened != reg::kSuccess) return target_.DeleteKey(base, subkey);
    const RegStatus status = RemoveAtOnce(key, [&] { return target_.DeleteKey(base, subkey); });
    target_.CloseKey(key);
    return status;
  }
  const RegStatus status = Open(base, Cp932ToUtf16(subkey), true, reg::kDelete, &key);
  if (status != reg::kSuccess) return status;
  // A copy, because Remove adds to keys_ and erases from it while it still uses the key's names.
  const Key found = keys_.at(key);
  const RegStatus removed = Remove(key, found);
  CloseKey(key);
  return removed;
}

RegStatus RecordingStore::DeleteOpenKey(KeyHandle key) {
  if (immediate_) return RemoveAtOnce(key, [&] { return target_.DeleteOpenKey(key); });
  const Key* found = nullptr;
  const RegStatus status = Find(key, &found);
  if (status != reg::kSuccess) return status;
  if ((found->access & reg::kDelete) == 0) return reg::kAccessDenied;
  // Copied for the same reason as in DeleteKey. The handle stays open and belongs to the caller,
  // who gets kKeyDeleted from it after a success.
  return Remove(key, Key(*found));
}

// Counting separators finds the top levels: "\REGISTRY\Machine" has 2 and is fixed, while a key
// right below it has 3 and goes on to the list.
bool RecordingStore::IsFixed(const Key& key) {
  // The namespace's own levels: \REGISTRY, \REGISTRY\Machine, \REGISTRY\User.
  if (std::count(key.folded.begin(), key.folded.end(), u'\\') <= 2) return true;
  if (fixed_.empty()) {
    // Folded once: the roots stand for the same keys as long as the layer lives (RootPath).
    fixed_.push_back(FoldRegName(u"\\REGISTRY\\User\\.Default"));
    // The loop adds 1 to the handle value, so the predefined roots have to be numbered without a
    // gap from HKEY_CLASSES_ROOT on. A root without a path is left out.
    for (KeyHandle root = RootKeyValue(RegKey::HKEY_CLASSES_ROOT); IsRootKey(root); ++root) {
      if (!RootPath(root).empty()) fixed_.push_back(FoldRegName(RootPath(root)));
    }
  }
  return std::find(fixed_.begin(), fixed_.end(), key.folded) != fixed_.end();
}

// Everything that can refuse comes first and the record is changed last, so a failure leaves no
// trace. Recording a key needs it to be without visible subkeys, which puts children before their
// parent in record_.
RegStatus RecordingStore::Remove(KeyHandle handle, const Key& key) {
  if (IsFixed(key)) return reg::kAccessDenied;
  // What it holds, read through a handle of its own: the one given may have DELETE alone.
  KeyHandle reader = 0;
  // The empty subkey opens the same key again, and the link option keeps a link from being
  // replaced by its target.
  RegStatus status = target_.OpenKeyW(handle, u"", reg::kOptionOpenLink, reg::kKeyRead, &reader);
  if (status != reg::kSuccess) return status;
  // Tracking the reader makes this layer's own QueryInfoKey and EnumValueW work on it. Subkeys
  // already recorded are then not counted, and values already recorded are not saved a second time
  // with the key.
  Track(reader, key.path, key.folded, reg::kKeyRead);
  std::uint32_t subkeys = 0;
  bool is_link = false;
  status = QueryInfoKey(reader, &subkeys, nullptr);
  if (status == reg::kSuccess && subkeys != 0) status = reg::kAccessDenied;
  if (status == reg::kSuccess) status = target_.QueryIsLink(reader, &is_link);
  RecordedDeletion deletion{is_link ? RecordedDeletion::What::kLink : RecordedDeletion::What::kKey,
                            key.path, {}, {}};
  std::u16string name;
  std::uint32_t type = 0;
  std::string data;
  // A link's own value, its target, is what a backup needs to make it again.
  for (std::uint32_t i = 0; status == reg::kSuccess &&
                            EnumValueW(reader, i, &name, &type, &data) == reg::kSuccess;
       ++i) {
    deletion.values.emplace_back(name, type, data);
  }
  CloseKey(reader);
  if (status != reg::kSuccess) return status;

  record_.push_back(std::move(deletion));
  deleted_.insert(key.folded);
  shortest_deleted_ = std::min(shortest_deleted_, key.folded.size());
  // Every handle open on this key is marked, not just the one given, so Find answers kKeyDeleted
  // for all of them.
  for (auto& [open, known] : keys_) {
    if (known.folded == key.folded) known.deleted = true;
  }
  // The parent has to stop listing the key as well, or an enumeration would name a subkey that
  // Open then denies. IsFixed has let through only names with at least three separators, so the
  // parent is not empty.
  const auto [parent, leaf] = SplitLast(key.folded);
  Hidden& siblings = HiddenBelow(parent);
  siblings.subkeys.insert(leaf);
  if (siblings.subkeys_listed) Forget(siblings.visible_subkeys, leaf);
  return reg::kSuccess;
}

bool RecordingStore::Locate(std::u16string_view path, KeyHandle* root, std::u16string* subkey) {
  const std::u16string folded = FoldRegName(path);
  for (RegKey hive : {RegKey::HKEY_LOCAL_MACHINE, RegKey::HKEY_USERS}) {
    const std::u16string prefix = FoldRegName(RootPath(RootKeyValue(hive)));
    // The separator test keeps a longer name with the same beginning out, and the length test asks
    // for at least one unit after it. With the prefix "\R\M" of 4 units, "\R\M\A" has 6 and gives
    // "A", cut from the unfolded path.
    if (!prefix.empty() && folded.size() > prefix.size() + 1 && folded.starts_with(prefix) &&
        folded[prefix.size()] == u'\\') {
      *root = RootKeyValue(hive);
      *subkey = std::u16string(path.substr(prefix.size() + 1));
      return true;
    }
  }
  return false;
}

// Replays the record on the store below in the order it was made, so subkeys go before their
// parent. Returns the deletions that succeeded; in immediate mode those are already in record_.
// The list is a member, cleared and filled again at each call, so an earlier result changes with
// it.
const std::vector<RecordedDeletion>& RecordingStore::Apply() {
  if (immediate_) return record_;
  std::vector<RecordedDeletion>& made = applied_;
  made.clear();
  for (const RecordedDeletion& deletion : record_) {
    const bool value = deletion.what == RecordedDeletion::What::kValue;
    KeyHandle root = 0;
    std::u16string subkey;
    KeyHandle key = 0;
    // Opened by its recorded place, with just the right its deletion needs, and as itself, so a
    // recorded link is removed and not its target. One that cannot be found or opened is left out
    // of the result, and the rest still go on.
    if (!Locate(deletion.path, &root, &subkey) ||
        target_.OpenKeyW(root, subkey, reg::kOptionOpenLink,
                         value ? reg::kKeySetValue : reg::kDelete, &key) != reg::kSuccess) {
      continue;
    }
    const RegStatus status =
        value ? target_.DeleteValue(key, deletion.value_name) : target_.DeleteOpenKey(key);
    target_.CloseKey(key);
    if (status == reg::kSuccess) made.push_back(deletion);
  }
  return made;
}

}  // namespace tidra
