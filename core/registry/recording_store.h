#pragma once
// RecordingStore: a layer over a store through which a run deletes without deleting. Each key and
// value deletion that goes through it is recorded, in order, with what a listing and a backup need
// (where the key really is, its values), and is hidden from the run instead of being made: later
// opens, enumerations, counts and queries through the layer behave as if it had happened. Nothing
// reaches the store below until Apply() makes the recorded deletions there, in the same order.
// So a dry run is the record alone, on any store, also on one whose deletions are immediate (the
// live Windows registry), and a backup is complete before the first deletion.
//
// The layer decides on the contract's terms (store.h) whether a deletion goes: it refuses
// (kAccessDenied) a key that still has subkeys as seen through it, the roots of the hives and the
// keys the predefined roots stand for, and a deletion without the right to make it (a handle opened
// without DELETE or KEY_SET_VALUE, a key the store below will not open with DELETE). What is
// missing, and every other answer, comes from the store below.
//
// Writes are refused (kAccessDenied), and so is creating a key; opening an existing one with
// CreateKey works. Commit() commits nothing: a run through the layer only reads and deletes.
//
// A run that needs neither a dry run nor a backup needs only the list of what went: with
// Deletions::kImmediate the layer passes every call through, makes each deletion at once in the
// store below, where the store decides, and records those that went, a key without its values
// (nothing reads them once they are gone). Apply() then makes nothing and gives the record.

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/registry/reg_value.h"
#include "core/registry/store.h"

namespace tidra {

struct RecordedDeletion {
  enum class What { kKey, kLink, kValue };
  What what = What::kKey;
  // The full name of the key in the registry's namespace (QueryKeyPathW): the key deleted, or the
  // key that held the value. A link is named where it stands, not where it points.
  std::u16string path;
  // kKey: the values the key held then. kLink: its target, the REG_LINK value SymbolicLinkValue
  // (recorded when deferred). kValue: the value, with its name as stored.
  std::vector<RegValue> values;
  // kValue: the name the run deleted it by (cp932).
  std::string value_name;
};

class RecordingStore : public RegistryStore {
 public:
  enum class Deletions {
    kDeferred,   // recorded and hidden; made by Apply()
    kImmediate,  // made at once, recorded as made
  };

  // target outlives the layer; when deferred, nothing is written to it before Apply().
  explicit RecordingStore(RegistryStore& target, Deletions deletions = Deletions::kDeferred);
  ~RecordingStore() override;
  RecordingStore(const RecordingStore&) = delete;
  RecordingStore& operator=(const RecordingStore&) = delete;

  // The deletions so far, in the order they were made.
  const std::vector<RecordedDeletion>& Record() const { return record_; }

  // Makes the recorded deletions in the store below, in order, and gives those that went there
  // (all, unless the store changed meanwhile). Commits nothing: that is the caller's. Immediate
  // deletions were made already: the record as it is. Valid until the next Apply().
  const std::vector<RecordedDeletion>& Apply();

  RegStatus OpenKey(KeyHandle base, std::string_view subkey, std::uint32_t access,
                    KeyHandle* result) override;
  RegStatus CreateKey(KeyHandle base, std::string_view subkey, std::uint32_t access,
                      KeyHandle* result) override;
  RegStatus CloseKey(KeyHandle key) override;
  RegStatus QueryInfoKey(KeyHandle key, std::uint32_t* subkeys, std::uint32_t* values) override;
  RegStatus EnumKey(KeyHandle key, std::uint32_t index, std::string* name) override;
  RegStatus EnumValue(KeyHandle key, std::uint32_t index, std::string* name) override;
  RegStatus DeleteKey(KeyHandle base, std::string_view subkey) override;
  RegStatus OpenKeyNoFollow(KeyHandle base, std::string_view subkey, std::uint32_t access,
                            KeyHandle* result) override;
  RegStatus QueryIsLink(KeyHandle key, bool* is_link) override;
  RegStatus DeleteOpenKey(KeyHandle key) override;
  RegStatus DeleteValue(KeyHandle key, std::string_view name) override;
  RegStatus SetValue(KeyHandle key, std::string_view name, std::uint32_t type,
                     std::string_view data) override;
  RegStatus QueryValue(KeyHandle key, std::string_view name, std::uint32_t* type,
                       std::string* data) override;
  RegStatus EnumKeyW(KeyHandle key, std::uint32_t index, std::u16string* name) override;
  RegStatus EnumValueW(KeyHandle key, std::uint32_t index, std::u16string* name,
                       std::uint32_t* type, std::string* data) override;
  RegStatus OpenKeyW(KeyHandle base, std::u16string_view subkey, std::uint32_t options,
                     std::uint32_t access, KeyHandle* result) override;
  RegStatus QueryKeyPathW(KeyHandle key, std::u16string* path) override;
  void Commit() override {}

 private:
  // What is hidden below one key: its deleted subkeys and values by folded name, and, once asked
  // for, the indices in the store below of those that are left, each with its folded name.
  struct Hidden {
    std::set<std::u16string> subkeys;
    std::set<std::u16string> values;
    bool subkeys_listed = false;
    bool values_listed = false;
    std::vector<std::pair<std::u16string, std::uint32_t>> visible_subkeys;
    std::vector<std::pair<std::u16string, std::uint32_t>> visible_values;
  };

  // A key as the layer knows it: where it is (as the store spells it, and folded), the access its
  // handle was opened with, whether it is deleted, and what is hidden below it (null: nothing).
  struct Key {
    std::u16string path;
    std::u16string folded;
    std::uint32_t access = 0;
    bool deleted = false;
    Hidden* hidden = nullptr;
  };
  // The key behind a handle of the layer or a predefined root. kKeyDeleted when it is hidden,
  // kInvalidHandle when the layer does not know the handle.
  RegStatus Find(KeyHandle key, const Key** found);
  // Whether a key that the store below holds (by its folded full name) is deleted. A key goes
  // only once every key below it has gone, so its own name tells.
  bool IsDeleted(std::u16string_view folded) const;
  // Whether a path as written passes through, or ends at, a deleted key.
  bool PassesDeleted(std::u16string_view folded) const;
  // Opens subkey below base in the store below as the layer sees it: a key on the way, or the
  // key itself, that the record holds is missing. Links are followed as the store follows them.
  RegStatus Open(KeyHandle base, std::u16string_view subkey, bool follow_last,
                 std::uint32_t access, KeyHandle* result);
  // Where subkey leads from base, links followed, folded; written is subkey from where base is,
  // folded, under which the answer is remembered (the store below does not change). Empty when it
  // leads nowhere.
  std::u16string Reach(KeyHandle base, std::u16string_view subkey, const std::u16string& written);
  // Notes a handle of the store below as one of the layer's.
  RegStatus Adopt(KeyHandle handle, std::uint32_t access, KeyHandle* result);
  Key& Track(KeyHandle handle, std::u16string path, std::u16string folded, std::uint32_t access);
  // What is hidden below the key of that folded full name, made when missing; the keys open on it
  // learn of it.
  Hidden& HiddenBelow(const std::u16string& folded);
  // The index in the store below of the visible entry at index; false past the end, or when the
  // store below would not list the key (*status says why).
  bool TargetIndex(KeyHandle handle, const Key& key, std::uint32_t index, bool values,
                   std::uint32_t* target_index, RegStatus* status);
  // Calls enumerate with the index in the store below of the visible subkey or value at index.
  template <typename Enumerate>
  RegStatus AtVisibleIndex(KeyHandle key, std::uint32_t index, bool values, Enumerate enumerate);
  // The deletion of the key open at handle, on the terms of DeleteKey.
  RegStatus Remove(KeyHandle handle, const Key& key);
  bool IsFixed(const Key& key);
  // The full name of a predefined root's key; empty when it stands for none.
  const std::u16string& RootPath(KeyHandle root);
  // The root and subkey by which the store below opens a full name; false when none does.
  bool Locate(std::u16string_view path, KeyHandle* root, std::u16string* subkey);

  // Deletions::kImmediate: the call passes through, and a handle it opens is the layer's.
  RegStatus Opened(RegStatus status, KeyHandle* result);
  // The key open at key deleted at once by remove(), and recorded when it went.
  template <typename RemoveKey>
  RegStatus RemoveAtOnce(KeyHandle key, RemoveKey remove);
  RegStatus RemoveValueAtOnce(KeyHandle key, std::string_view name);

  RegistryStore& target_;
  const bool immediate_;
  std::unordered_set<KeyHandle> passed_;  // kImmediate: the handles open through the layer
  std::unordered_map<KeyHandle, Key> keys_;
  std::map<KeyHandle, Key> roots_;
  std::map<KeyHandle, std::u16string> root_paths_;
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::u16string_view name) const {
      return std::hash<std::u16string_view>()(name);
    }
  };
  // The folded full names of the keys deleted.
  std::unordered_set<std::u16string, NameHash, std::equal_to<>> deleted_;
  // The length of the shortest of them: no shorter name needs looking up.
  std::size_t shortest_deleted_ = std::u16string::npos;
  std::unordered_map<std::u16string, Hidden> hidden_;  // by folded full name of the key
  std::unordered_map<std::u16string, std::u16string> reached_;  // Reach's answers
  std::vector<std::u16string> fixed_;  // IsFixed's keys, folded, once asked
  std::vector<RecordedDeletion> record_;
  std::vector<RecordedDeletion> applied_;  // what the last Apply() of recorded deletions made
};

}  // namespace tidra
