#pragma once
// TreeStore: the registry's rules over one in-memory Unicode tree, the namespace that Wine's
// server keeps (\REGISTRY\Machine, \REGISTRY\User\<sid>, \REGISTRY\User\.Default). MemoryStore is
// this tree alone; the Wine prefix store loads its files into it and writes them back.
//
// Names and string data are UTF-16 inside and cp932 at the RegistryStore interface, as Windows'
// "A" functions convert them: a name cp932 cannot hold enumerates with '?' in its place, so an
// open by that text finds nothing and the key is passed over, never merged or renamed.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/registry/chunk_memory.h"
#include "core/registry/store.h"

namespace tidra {

// Wine's name order and equality: UTF-16 units folded to lower case by the table of Wine's own
// server (not Unicode's full case folding), a shorter prefix first.
std::u16string FoldRegName(std::u16string_view name);
// <0, 0 or >0 as a sorts before, with or after b in that order; folds as it goes, so it needs
// no folded copy.
int CompareRegNames(std::u16string_view a, std::u16string_view b);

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

struct RegNode;

// Where a key's values are while nobody has used them: a store that reads a large file leaves
// them undecoded in its text (backends/wine/wine_prefix_store.h) and the key asks for them once,
// at their first use.
class ValueSource {
 public:
  // The key's values, in any order; a later one of a name replaces an earlier one, as
  // RegNode::SetValues takes them. Throws tidra::Exception when they cannot be had.
  virtual std::vector<RegValue> DecodeValues(const RegNode& key) const = 0;
  // Whether the key's values may hold one of that name: false only when it surely does not, so
  // that looking up a name a key does not hold needs no decoding.
  virtual bool MayHold(const RegNode& /*key*/, std::u16string_view /*name*/) const { return true; }

 protected:
  ~ValueSource() = default;
};

// A key's name, kept in the key's own allocation after its length: it reads as a
// std::u16string_view and converts to a std::u16string wherever one is needed.
class RegName {
 public:
  RegName() = default;
  RegName(const RegName&) = delete;
  RegName& operator=(const RegName&) = delete;

  operator std::u16string_view() const { return {data_, size()}; }
  operator std::u16string() const { return std::u16string(data_, size()); }
  std::size_t size() const {
    std::uint32_t size;
    std::memcpy(&size, data_ - 2, sizeof size);
    return size;
  }
  bool empty() const { return size() == 0; }
  const char16_t* data() const { return data_; }
  const char16_t* begin() const { return data_; }
  const char16_t* end() const { return data_ + size(); }
  char16_t operator[](std::size_t i) const { return data_[i]; }

  friend bool operator==(const RegName& a, std::u16string_view b) { return std::u16string_view(a) == b; }
  friend std::u16string operator+(const RegName& a, std::u16string_view b) {
    std::u16string out(a);
    return out.append(b);
  }
  friend std::u16string operator+(std::u16string a, const RegName& b) { return a.append(b); }

 private:
  friend struct RegNode;
  static constexpr char16_t kNone[3] = {0, 0, 0};  // a length of 0, then no units
  const char16_t* data_ = kNone + 2;
};

// One key. A large registry holds a million of these, so a key keeps only what most keys need,
// in one allocation with its name, from an arena of its tree: an index for its children exists
// once it has one, values once it has some, and a class lives out of line.
//
// A key owns its children. A removed child is marked deleted and kept by its former parent until
// the tree goes, so that a handle to it stays valid whatever else is removed meanwhile.
struct RegNode {
  RegNode();
  ~RegNode();
  RegNode(const RegNode&) = delete;
  RegNode& operator=(const RegNode&) = delete;

  RegName name;
  RegNode* parent = nullptr;  // null for the namespace root and for deleted keys
  bool deleted = false;
  bool is_link = false;  // the target is the REG_LINK value "SymbolicLinkValue"
  bool deny_write = false;  // refuses every access beyond reading (MemoryStore::DenyFullAccess)

  // For the Wine prefix store (backends/wine/wine_prefix_store.h): whether the key changed since
  // its file was last read or written, so that it is written anew; where its section lies in the
  // file as loaded (size 0: the file has none; a section of 16 MiB or more is not kept so); its
  // last-write time (FILETIME).
  bool wine_changed = false;
  // A filter of the names of the values in the key's section, for its ValueSource while they are
  // not decoded (where a key would have spare bytes anyway).
  std::uint32_t wine_value_names = 0;
  static constexpr std::uint32_t kMaxWineSize = (1u << 24) - 1;
  std::uint64_t wine_offset : 40 = 0;
  std::uint64_t wine_size : 24 = 0;
  std::uint64_t wine_modified = 0;

  std::unique_ptr<std::u16string> class_name;  // null: the key has no class

  // Children are kept in Wine's order of their names, in an array: a child added after the last
  // one (as a file Wine wrote is loaded) costs no search, a lookup is a binary search, and a walk
  // by position a step per child. Removed children stay in their places, marked, until they
  // outnumber the others, so that removing many children one after the other costs no shift of
  // the rest each time; meanwhile positions are counted over the children left, in logarithmic
  // time. Only adding a child before others shifts them.
  std::size_t ChildCount() const;
  RegNode& ChildAt(std::size_t index) const;
  RegNode* Child(std::u16string_view name) const;
  // Returns the child of that name, adding it when absent.
  RegNode& AddChild(std::u16string_view name);
  // For a key with no parent and no children yet: the keys below it take their memory from
  // `memory`, which outlives them.
  void KeepChildrenIn(ChunkMemory& memory);
  // Detaches the child and marks it deleted, without its values; the key keeps it, so handles to
  // it stay valid.
  bool RemoveChild(std::u16string_view name);

  // Values, sorted by name in Wine's order (the unnamed value first).
  const std::vector<RegValue>& Values() const;
  const RegValue* Value(std::u16string_view name) const;
  // Sets a value, keeping the stored name's case when it exists; false when it already held that
  // type and data, which is no change.
  bool SetValue(std::u16string_view name, std::uint32_t type, std::string_view data);
  bool RemoveValue(std::u16string_view name);
  // Sets the values as SetValue would, one after the other (a later one of a name the key holds
  // replaces its type and data and keeps its spelling), but sorts them once: loading a key costs
  // n log n in its values whatever their order in the file, not a shift of the vector for each.
  void SetValues(std::vector<RegValue> values);
  // Leaves the values to source until they are first used, in place of any the key holds;
  // source outlives the key's use. Null: the key has no values.
  void SetValueSource(const ValueSource* source);
  bool ValuesDecoded() const { return (values_ & kFromSource) == 0; }

  // Path from the namespace root, e.g. u"\\REGISTRY\\Machine\\Software".
  std::u16string Path() const;

 private:
  struct Children;
  // Gives back an index of children wherever it lives (in the arena of its tree, or on the heap).
  struct FreeChildren {
    void operator()(Children* children) const;
  };
  // values_ holds a pointer to the values the key owns, null when it has none, or one to the
  // source that has them, marked by its lowest bit, while they are not decoded.
  static constexpr std::uintptr_t kFromSource = 1;
  // A new key named name in the arena of the index it goes into.
  static RegNode* Make(Children& in, std::u16string_view name, RegNode* parent);
  std::vector<RegValue>* OwnValues() const;
  std::vector<RegValue>& MutableValues();
  void DropValues() const;
  void DecodeValues() const;
  // Whether the values, not decoded yet, surely hold no value of that name.
  bool SurelyLacks(std::u16string_view name) const;
  void MergeValues(std::vector<RegValue> values);
  // Makes the index of this key's children; memory is where a key with no parent keeps the keys
  // below it.
  void MakeChildren(ChunkMemory& memory);
  std::unique_ptr<Children, FreeChildren> children_;
  mutable std::uintptr_t values_ = 0;
};

class TreeStore : public RegistryStore {
 public:
  static constexpr std::u16string_view kDefaultUserSid = u"S-1-5-21-0-0-0-1000";

  // memory, when given, is where the keys take their memory; it outlives the store.
  explicit TreeStore(std::u16string user_sid = std::u16string(kDefaultUserSid),
                     ChunkMemory* memory = nullptr);
  ~TreeStore() override;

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
  RegStatus CreateKeyW(KeyHandle base, std::u16string_view subkey, std::uint32_t access,
                       KeyHandle* result) override;
  RegStatus SetValueW(KeyHandle key, std::u16string_view name, std::uint32_t type,
                      std::string_view data) override;
  RegStatus DeleteValueW(KeyHandle key, std::u16string_view name) override;
  RegStatus CreateLinkW(KeyHandle base, std::u16string_view subkey,
                        std::u16string_view target) override;

  // Direct access for loaders and tests: no access checks, no change notifications, links not
  // followed. Paths run from the namespace root: u"\\REGISTRY\\Machine\\Software".
  RegNode& Root() { return *root_; }
  RegNode* Find(std::u16string_view path) const;
  RegNode& Ensure(std::u16string_view path);
  // The node a predefined root key stands for; null when it has none (HKEY_PERFORMANCE_DATA,
  // HKEY_DYN_DATA) or, without create, when the key does not exist yet.
  RegNode* RootNode(KeyHandle root, bool create);
  // The key at subkey below a predefined root or an open handle, links followed; null when absent.
  RegNode* FindKey(KeyHandle base, std::u16string_view subkey);

  std::size_t OpenHandleCount() const { return handles_.size(); }
  // The SID of the user whose hive HKEY_CURRENT_USER is.
  const std::u16string& UserSid() const { return user_sid_; }

 protected:
  // Called after a key's values or its set of subkeys changed, and for a key just created.
  virtual void OnKeyChanged(RegNode& key);
  // Whether the key grants the access asked for. The base refuses anything beyond reading on a
  // key marked deny_write.
  virtual bool GrantsAccess(const RegNode& key, std::uint32_t access) const;

 private:
  struct Handle {
    RegNode* node;  // never freed while the tree lives, deleted or not
    std::uint32_t access;
  };

  // follow_last false: a link that is the path's last element is the result itself.
  RegStatus Resolve(KeyHandle base, std::u16string_view subkey, bool create, RegNode** result,
                    bool* created, bool follow_last = true);
  RegStatus ResolveFrom(RegNode* start, std::u16string_view path, bool create, int depth,
                        RegNode** result, bool* created, bool follow_last = true);
  RegStatus Open(KeyHandle base, std::u16string_view subkey, bool create, bool follow_last,
                 std::uint32_t access, KeyHandle* result);
  // Whether the key is one that never goes: the namespace's own branches, the hives' roots and
  // the keys the predefined roots stand for.
  bool IsFixed(const RegNode& key);
  RegStatus Remove(RegNode& key);
  RegNode* FollowLink(const RegNode& link, int depth);
  // RootNode without the remembered nodes.
  RegNode* FindRootNode(KeyHandle root, bool create);
  RegStatus Lookup(KeyHandle key, std::uint32_t needed, RegNode** node) const;
  KeyHandle NewHandle(RegNode& node, std::uint32_t access);

  std::u16string user_sid_;
  std::unique_ptr<RegNode> root_;
  // The node each predefined root stood for when last asked (null: none yet).
  std::array<RegNode*, kRegKeyCount> root_nodes_{};
  std::unordered_map<KeyHandle, Handle> handles_;
  KeyHandle next_handle_ = 0x100;
};

}  // namespace tidra
