#pragma once
// A key of the in-memory registry tree (TreeStore, core/registry/tree_store.h) with its name, its
// values and its children, kept in an arena of the tree. A store that loads keys from a file
// keeps beside each where its text lies in that file, so that an unchanged key is written back
// as it was read.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/registry/chunk_memory.h"
#include "core/registry/reg_value.h"
#include "core/registry/store.h"

namespace tidra {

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

  // For a store that loads the tree from a file (the Wine prefix store): whether the key changed
  // since its file was last read or written, so that it is written anew.
  bool changed = false;
  // A filter of the names of the values in the key's text, for its ValueSource while they are not
  // decoded (where a key would have spare bytes anyway).
  std::uint32_t value_name_filter = 0;
  // Where the key's text lies in the file as loaded (size 0: the file has none; a text of 16 MiB
  // or more is not kept so).
  static constexpr std::uint32_t kMaxSourceSize = (1u << 24) - 1;
  std::uint64_t source_offset : 40 = 0;
  std::uint64_t source_size : 24 = 0;
  // The key's last-write time (FILETIME); 0 when none is known.
  std::uint64_t last_write = 0;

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

}  // namespace tidra
