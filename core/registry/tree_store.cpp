#include "core/registry/tree_store.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "core/text/cp932.h"
#include "core/text/exception.h"
#include "core/text/utf.h"

namespace tidra {
namespace {

constexpr int kMaxLinkDepth = 16;

bool IsStringType(std::uint32_t type) {
  return type == reg::kRegSz || type == reg::kRegExpandSz || type == reg::kRegMultiSz;
}

// The elements of a path, split at '\' with empty elements skipped, so "" and "\" both name the
// base itself. Walked in place: no list of them is made.
class PathParts {
 public:
  explicit PathParts(std::u16string_view path) : path_(path) { Next(); }
  bool Done() const { return done_; }
  std::u16string_view Current() const { return current_; }
  // Whether Current is the last element.
  bool Last() const { return path_.find_first_not_of(u'\\', at_) == std::u16string_view::npos; }
  void Next() {
    const std::size_t start = path_.find_first_not_of(u'\\', at_);
    if (start == std::u16string_view::npos) {
      done_ = true;
      return;
    }
    at_ = std::min(path_.find(u'\\', start), path_.size());
    current_ = path_.substr(start, at_ - start);
  }

 private:
  std::u16string_view path_;
  std::u16string_view current_;
  std::size_t at_ = 0;
  bool done_ = false;
};

}  // namespace

namespace {

// Wine's server compares and orders names through the lower-case table of its l_intl.nls
// (server/unicode.c, memicmp_strW): Unicode's simple lower-case mappings, kept only where they
// map back through upper case (tools/make_unicode). So the Kelvin sign, the dotted capital I,
// the Ohm sign and the title-case letters fold to nothing else, and long s stays apart from s:
// a key Wine keeps apart must stay apart here. The table is Wine 8.0's (Debian's wine
// 8.0~repack-4, Unicode 15.0), generated once by scripts/wine-case-table.py.
constexpr char16_t kWinePairs[][2] = {
#include "core/registry/wine_case_table.inc"
};

// Every unit's lower case, built when compiling: no start-up work, no guard on each lookup.
constexpr std::array<char16_t, 0x10000> kWineLowerCase = [] {
  std::array<char16_t, 0x10000> t{};
  for (std::size_t c = 0; c < t.size(); ++c) t[c] = static_cast<char16_t>(c);
  for (const auto& pair : kWinePairs) t[pair[0]] = pair[1];
  return t;
}();

inline char16_t FoldUnit(char16_t unit) {
  if (unit < 0x80) return (unit >= u'A' && unit <= u'Z') ? static_cast<char16_t>(unit + 32) : unit;
  return kWineLowerCase[unit];
}

}  // namespace

std::u16string FoldRegName(std::u16string_view name) {
  std::u16string folded(name);
  for (char16_t& unit : folded) unit = FoldUnit(unit);
  return folded;
}

int CompareRegNames(std::u16string_view a, std::u16string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] == b[i]) continue;
    const char16_t x = FoldUnit(a[i]);
    const char16_t y = FoldUnit(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// ---- RegValue ----

RegValue::RegValue(std::u16string_view name, std::uint32_t type, std::string_view data)
    : data_size_(data.size()), name_units_(static_cast<std::uint32_t>(name.size())), type_(type) {
  if (name.size() > 0xFFFFFFFFu) throw Exception("value name too long");
  const std::size_t units = name.size() + (data.size() + 1) / 2;
  if (units == 0) return;
  units_ = std::make_unique_for_overwrite<char16_t[]>(units);
  std::copy(name.begin(), name.end(), units_.get());
  if (!data.empty()) std::memcpy(units_.get() + name.size(), data.data(), data.size());
}

RegValue& RegValue::operator=(const RegValue& other) {
  if (this != &other) *this = RegValue(other);
  return *this;
}

// ---- RegNode ----

namespace {

// Memory for the keys of a tree, handed out in order and given back all at once: a key is kept
// until its tree goes anyway, and a million keys allocated one by one would each cost the
// allocator's own bookkeeping besides.
class NodeArena {
 public:
  explicit NodeArena(ChunkMemory& memory) : memory_(memory) {}
  NodeArena(const NodeArena&) = delete;
  NodeArena& operator=(const NodeArena&) = delete;
  ~NodeArena() {
    for (const Chunk& c : chunks_) memory_.Free(c.memory, c.size);
  }

  void* Allocate(std::size_t size) {
    size = (size + alignof(RegNode) - 1) / alignof(RegNode) * alignof(RegNode);
    if (size > left_) {
      const std::size_t chunk = std::max(size, kChunk);
      chunks_.reserve(chunks_.size() + 1);  // so that the chunk is kept once it is had
      next_ = static_cast<char*>(memory_.Allocate(chunk));
      chunks_.push_back({next_, chunk});
      left_ = chunk;
    }
    void* memory = next_;
    next_ += size;
    left_ -= size;
    return memory;
  }

 private:
  // The size of a large page on most systems: a chunk is one of them.
  static constexpr std::size_t kChunk = 2 << 20;
  struct Chunk {
    void* memory;
    std::size_t size;
  };
  ChunkMemory& memory_;
  std::vector<Chunk> chunks_;
  char* next_ = nullptr;
  std::size_t left_ = 0;
};

const std::vector<RegValue> kNoValues;

// Chunks from the heap, for a tree given no memory of its own.
class HeapChunks : public ChunkMemory {
 public:
  void* Allocate(std::size_t size) override { return ::operator new(size); }
  void Free(void* chunk, std::size_t /*size*/) override { ::operator delete(chunk); }
};

ChunkMemory& TheHeap() {
  static HeapChunks heap;
  return heap;
}

}  // namespace

struct RegNode::Children {
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // A key's memory is its arena's: only its destructor is run.
  struct Destroy {
    void operator()(RegNode* node) const { node->~RegNode(); }
  };
  using Owned = std::unique_ptr<RegNode, Destroy>;

  // The children of a key in a tree take their memory from the arena of its tree; a key that has
  // no parent (the root of a tree, a key on its own, a deleted key) has an arena of its own.
  explicit Children(NodeArena* tree, ChunkMemory& memory = TheHeap())
      : arena(tree != nullptr ? tree : (own_arena = std::make_unique<NodeArena>(memory)).get()) {}

  std::unique_ptr<NodeArena> own_arena;  // goes after the keys in it
  NodeArena* arena;
  bool in_arena = false;  // whether this index lives in the arena of the tree it is part of
  // In Wine's order of their names; removed children stay in place, marked deleted, until
  // Compact. One slot per name: a child added under a removed one's name takes its slot.
  std::vector<Owned> slots;
  std::size_t live = 0;
  // Removed children out of slots, kept for the handles that may still hold them.
  std::vector<Owned> removed;
  // While slots holds removed children: for counting positions over the live ones, a Fenwick
  // tree of one per live slot, made at the first lookup by position (empty: not made).
  mutable std::vector<std::uint32_t> ranks;
  // The slot of the child last found by name: the clean-ups list a key, then open each child
  // in turn, so the next lookup is most often this slot or the one after it.
  mutable std::size_t found = kNone;

  std::size_t Dead() const { return slots.size() - live; }

  // The first slot whose name does not sort before name.
  std::size_t LowerBound(std::u16string_view name) const {
    std::size_t lo = 0, hi = slots.size();
    while (lo < hi) {
      const std::size_t mid = lo + (hi - lo) / 2;
      if (CompareRegNames(slots[mid]->name, name) < 0) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return lo;
  }

  // The slot holding that name, live or removed; kNone when none does.
  std::size_t Find(std::u16string_view name) const {
    for (std::size_t guess : {found, found + 1}) {
      if (found != kNone && guess < slots.size() && CompareRegNames(slots[guess]->name, name) == 0) {
        found = guess;
        return guess;
      }
    }
    const std::size_t at = LowerBound(name);
    if (at == slots.size() || CompareRegNames(slots[at]->name, name) != 0) return kNone;
    found = at;
    return at;
  }

  void BuildRanks() const {
    ranks.assign(slots.size() + 1, 0);
    for (std::size_t i = 1; i <= slots.size(); ++i) {
      ranks[i] += slots[i - 1]->deleted ? 0 : 1;
      const std::size_t up = i + (i & (~i + 1));
      if (up <= slots.size()) ranks[up] += ranks[i];
    }
  }

  // The slot of the live child at position index.
  std::size_t SlotOfLive(std::size_t index) const {
    if (Dead() == 0) return index;
    if (ranks.empty()) BuildRanks();
    std::size_t pos = 0;
    std::size_t left = index + 1;
    std::size_t step = 1;
    while (step * 2 <= slots.size()) step *= 2;
    for (; step > 0; step /= 2) {
      if (pos + step <= slots.size() && ranks[pos + step] < left) {
        pos += step;
        left -= ranks[pos];
      }
    }
    return pos;  // 0-based: the slot after the pos slots counted
  }

  void MarkRemoved(std::size_t slot) {
    --live;
    if (ranks.empty()) return;
    for (std::size_t i = slot + 1; i <= slots.size(); i += i & (~i + 1)) --ranks[i];
  }

  // Moves the removed children out of slots.
  void Compact() {
    std::size_t kept = 0;
    for (Owned& child : slots) {
      if (child->deleted) {
        removed.push_back(std::move(child));
      } else {
        slots[kept++] = std::move(child);
      }
    }
    slots.resize(kept);
    ranks.clear();
    found = kNone;
  }
};

RegNode::RegNode() = default;
RegNode::~RegNode() { DropValues(); }

RegNode* RegNode::Make(Children& in, std::u16string_view name, RegNode* parent) {
  if (name.size() > 0xFFFFFFFFu) throw Exception("key name too long");
  const auto size = static_cast<std::uint32_t>(name.size());
  void* memory = in.arena->Allocate(sizeof(RegNode) + sizeof size + name.size() * sizeof(char16_t));
  RegNode* node = ::new (memory) RegNode();
  // The name's length and units follow the key in its memory.
  char* after = static_cast<char*>(memory) + sizeof(RegNode);
  std::memcpy(after, &size, sizeof size);
  auto* units = reinterpret_cast<char16_t*>(after + sizeof size);
  std::copy(name.begin(), name.end(), units);
  node->name.data_ = units;
  node->parent = parent;
  return node;
}

std::size_t RegNode::ChildCount() const { return children_ ? children_->live : 0; }

RegNode& RegNode::ChildAt(std::size_t index) const {
  return *children_->slots[children_->SlotOfLive(index)];
}

RegNode* RegNode::Child(std::u16string_view name) const {
  if (!children_) return nullptr;
  const std::size_t slot = children_->Find(name);
  if (slot == Children::kNone) return nullptr;
  RegNode* child = children_->slots[slot].get();
  return child->deleted ? nullptr : child;
}

void RegNode::FreeChildren::operator()(Children* children) const {
  if (children->in_arena) {
    children->~Children();
  } else {
    std::default_delete<Children>()(children);
  }
}

void RegNode::MakeChildren(ChunkMemory& memory) {
  if (parent == nullptr) {
    // A key on its own: its index holds the arena of the keys below it.
    children_.reset(std::make_unique<Children>(nullptr, memory).release());
    return;
  }
  // A key in a tree: its index goes in the tree's arena with it, and has room for a few children
  // at once, as most keys have few.
  static_assert(alignof(Children) <= alignof(RegNode));
  NodeArena* tree = parent->children_->arena;
  children_.reset(::new (tree->Allocate(sizeof(Children))) Children(tree));
  children_->in_arena = true;
  children_->slots.reserve(4);
}

RegNode& RegNode::AddChild(std::u16string_view name) {
  if (!children_) MakeChildren(TheHeap());
  Children& c = *children_;
  // The key is made only once it is sure to be added: arena memory is not given back.
  if (c.slots.empty() || CompareRegNames(c.slots.back()->name, name) < 0) {
    Children::Owned child(Make(c, name, this));
    c.slots.push_back(std::move(child));
    ++c.live;
    c.ranks.clear();
    return *c.slots.back();
  }
  const std::size_t at = c.LowerBound(name);
  if (at < c.slots.size() && CompareRegNames(c.slots[at]->name, name) == 0) {
    if (!c.slots[at]->deleted) return *c.slots[at];
    Children::Owned child(Make(c, name, this));
    c.removed.push_back(std::move(c.slots[at]));
    c.slots[at] = std::move(child);
  } else {
    Children::Owned child(Make(c, name, this));
    c.slots.insert(c.slots.begin() + static_cast<std::ptrdiff_t>(at), std::move(child));
    c.found = Children::kNone;
  }
  ++c.live;
  c.ranks.clear();
  return *c.slots[at];
}

void RegNode::KeepChildrenIn(ChunkMemory& memory) {
  if (parent == nullptr && !children_) MakeChildren(memory);
}

bool RegNode::RemoveChild(std::u16string_view name) {
  if (!children_) return false;
  Children& c = *children_;
  const std::size_t slot = c.Find(name);
  if (slot == Children::kNone || c.slots[slot]->deleted) return false;
  RegNode& child = *c.slots[slot];
  child.parent = nullptr;
  child.deleted = true;
  // Nothing reads a deleted key's values: their memory is given back now.
  child.DropValues();
  c.MarkRemoved(slot);
  // Removed children outnumbering the others are moved out, which keeps the cost of that
  // shift proportional to the removals.
  if (c.Dead() > c.live && c.Dead() >= 16) c.Compact();
  return true;
}

namespace {

// The first value whose name does not sort before `name`.
template <typename Values>
auto ValueAtOrAfter(Values& values, std::u16string_view name) {
  return std::lower_bound(values.begin(), values.end(), name, [](const RegValue& v, std::u16string_view n) {
    return CompareRegNames(v.name(), n) < 0;
  });
}

}  // namespace

std::vector<RegValue>* RegNode::OwnValues() const {
  return (values_ & kFromSource) != 0 ? nullptr : reinterpret_cast<std::vector<RegValue>*>(values_);
}

std::vector<RegValue>& RegNode::MutableValues() {
  if (values_ & kFromSource) DecodeValues();
  if (values_ == 0) {
    values_ = reinterpret_cast<std::uintptr_t>(std::make_unique<std::vector<RegValue>>().release());
  }
  return *OwnValues();
}

void RegNode::DropValues() const {
  // Takes the values back into a unique_ptr, which frees them.
  if (std::vector<RegValue>* own = OwnValues()) std::unique_ptr<std::vector<RegValue>>{own}.reset();
  values_ = 0;
}

void RegNode::SetValueSource(const ValueSource* source) {
  DropValues();
  static_assert(alignof(ValueSource) > 1);
  if (source != nullptr) values_ = reinterpret_cast<std::uintptr_t>(source) | kFromSource;
}

const std::vector<RegValue>& RegNode::Values() const {
  if (values_ & kFromSource) DecodeValues();
  const std::vector<RegValue>* own = OwnValues();
  return own != nullptr ? *own : kNoValues;
}

void RegNode::DecodeValues() const {
  const auto* source = reinterpret_cast<const ValueSource*>(values_ & ~kFromSource);
  std::vector<RegValue> values = source->DecodeValues(*this);
  values_ = 0;
  const_cast<RegNode*>(this)->MergeValues(std::move(values));
}

bool RegNode::SurelyLacks(std::u16string_view name) const {
  return (values_ & kFromSource) != 0 &&
         !reinterpret_cast<const ValueSource*>(values_ & ~kFromSource)->MayHold(*this, name);
}

const RegValue* RegNode::Value(std::u16string_view name) const {
  if (SurelyLacks(name)) return nullptr;
  const std::vector<RegValue>& values = Values();
  auto it = ValueAtOrAfter(values, name);
  return it != values.end() && CompareRegNames(it->name(), name) == 0 ? &*it : nullptr;
}

bool RegNode::SetValue(std::u16string_view name, std::uint32_t type, std::string_view data) {
  std::vector<RegValue>& values = MutableValues();
  auto it = ValueAtOrAfter(values, name);
  if (it == values.end() || CompareRegNames(it->name(), name) != 0) {
    values.insert(it, RegValue(name, type, data));
    return true;
  }
  if (it->type() == type && it->data() == data) return false;
  *it = RegValue(it->name(), type, data);
  return true;
}

void RegNode::SetValues(std::vector<RegValue> incoming) {
  if (values_ & kFromSource) DecodeValues();
  MergeValues(std::move(incoming));
}

void RegNode::MergeValues(std::vector<RegValue> incoming) {
  if (incoming.empty()) return;
  std::vector<RegValue>& values = MutableValues();
  auto before = [](const RegValue& a, const RegValue& b) { return CompareRegNames(a.name(), b.name()) < 0; };
  // Values in Wine's order after those held, as Wine writes them: appended as they come.
  const bool ascending = std::adjacent_find(incoming.begin(), incoming.end(),
                                            [&](const RegValue& a, const RegValue& b) {
                                              return !before(a, b);
                                            }) == incoming.end();
  if (ascending && values.empty()) {
    values = std::move(incoming);
    return;
  }
  if (ascending && before(values.back(), incoming.front())) {
    values.insert(values.end(), std::make_move_iterator(incoming.begin()),
                  std::make_move_iterator(incoming.end()));
    return;
  }
  std::vector<RegValue> all = std::move(values);
  all.insert(all.end(), std::make_move_iterator(incoming.begin()), std::make_move_iterator(incoming.end()));
  // Equal names stay in the order they were set, the values held first.
  std::stable_sort(all.begin(), all.end(), before);
  values.clear();
  values.reserve(all.size());
  for (std::size_t i = 0; i < all.size();) {
    std::size_t last = i;
    while (last + 1 < all.size() && !before(all[i], all[last + 1])) ++last;
    if (last == i) {
      values.push_back(std::move(all[i]));
    } else {
      values.emplace_back(all[i].name(), all[last].type(), all[last].data());
    }
    i = last + 1;
  }
}

bool RegNode::RemoveValue(std::u16string_view name) {
  if (SurelyLacks(name)) return false;
  if (values_ & kFromSource) DecodeValues();
  if (values_ == 0) return false;
  std::vector<RegValue>& values = *OwnValues();
  auto it = ValueAtOrAfter(values, name);
  if (it == values.end() || CompareRegNames(it->name(), name) != 0) return false;
  values.erase(it);
  return true;
}

std::u16string RegNode::Path() const {
  std::size_t size = 0;
  for (const RegNode* n = this; n->parent != nullptr; n = n->parent) size += n->name.size() + 1;
  std::u16string path(size, u'\\');
  for (const RegNode* n = this; n->parent != nullptr; n = n->parent) {
    size -= n->name.size();
    std::copy(n->name.begin(), n->name.end(), path.begin() + static_cast<std::ptrdiff_t>(size));
    --size;
  }
  return path;
}

// ---- TreeStore ----

TreeStore::TreeStore(std::u16string user_sid, ChunkMemory* memory)
    : user_sid_(std::move(user_sid)), root_(std::make_unique<RegNode>()) {
  if (memory != nullptr) root_->KeepChildrenIn(*memory);
  Ensure(u"\\REGISTRY\\Machine");
  Ensure(u"\\REGISTRY\\User");
}

TreeStore::~TreeStore() = default;

RegNode* TreeStore::Find(std::u16string_view path) const {
  RegNode* node = root_.get();
  for (PathParts parts(path); !parts.Done(); parts.Next()) {
    node = node->Child(parts.Current());
    if (node == nullptr) return nullptr;
  }
  return node;
}

RegNode& TreeStore::Ensure(std::u16string_view path) {
  RegNode* node = root_.get();
  for (PathParts parts(path); !parts.Done(); parts.Next()) node = &node->AddChild(parts.Current());
  return *node;
}

RegNode* TreeStore::FindKey(KeyHandle base, std::u16string_view subkey) {
  RegNode* node = nullptr;
  bool created = false;
  return Resolve(base, subkey, false, &node, &created) == reg::kSuccess ? node : nullptr;
}

RegNode* TreeStore::RootNode(KeyHandle root, bool create) {
  if (!IsRootKey(root)) return nullptr;
  // The key a root stands for is never deleted through the store, but checked all the same.
  RegNode*& known = root_nodes_[root - RootKeyValue(RegKey::HKEY_CLASSES_ROOT)];
  if (known != nullptr && !known->deleted) {
    const RegNode* top = known;
    while (top->parent != nullptr) top = top->parent;
    if (top == root_.get()) return known;
  }
  known = FindRootNode(root, create);
  return known;
}

RegNode* TreeStore::FindRootNode(KeyHandle root, bool create) {
  std::u16string path;
  switch (root) {
    case RootKeyValue(RegKey::HKEY_CLASSES_ROOT):
      path = u"\\REGISTRY\\Machine\\Software\\Classes";
      break;
    case RootKeyValue(RegKey::HKEY_CURRENT_USER): path = u"\\REGISTRY\\User\\" + user_sid_; break;
    case RootKeyValue(RegKey::HKEY_LOCAL_MACHINE): path = u"\\REGISTRY\\Machine"; break;
    case RootKeyValue(RegKey::HKEY_USERS): path = u"\\REGISTRY\\User"; break;
    case RootKeyValue(RegKey::HKEY_CURRENT_CONFIG):
      path = u"\\REGISTRY\\Machine\\System\\CurrentControlSet\\Hardware Profiles\\Current";
      break;
    default: return nullptr;
  }
  if (create) {
    // A missing base key is made the way the registry makes keys, so a file store notes it.
    RegNode* node = root_.get();
    for (PathParts parts(path); !parts.Done(); parts.Next()) {
      RegNode* child = node->Child(parts.Current());
      if (child == nullptr) {
        child = &node->AddChild(parts.Current());
        OnKeyChanged(*node);
        OnKeyChanged(*child);
      }
      node = child;
    }
    return node;
  }
  return Find(path);
}

void TreeStore::OnKeyChanged(RegNode&) {}

bool TreeStore::GrantsAccess(const RegNode& key, std::uint32_t access) const {
  return !key.deny_write || (access & ~reg::kKeyRead) == 0;
}

RegNode* TreeStore::FollowLink(const RegNode& link, int depth) {
  const RegValue* target = link.Value(reg::kLinkValueName);
  if (target == nullptr || target->type() != reg::kRegLink || depth >= kMaxLinkDepth) return nullptr;
  RegNode* node = nullptr;
  bool created = false;
  if (ResolveFrom(root_.get(), LeBytesToUtf16(target->data()), false, depth + 1, &node, &created) !=
      reg::kSuccess) {
    return nullptr;
  }
  return node;
}

RegStatus TreeStore::ResolveFrom(RegNode* start, std::u16string_view path, bool create, int depth,
                                 RegNode** result, bool* created, bool follow_last) {
  RegNode* node = start;
  for (PathParts parts(path); !parts.Done(); parts.Next()) {
    const std::u16string_view part = parts.Current();
    RegNode* child = node->Child(part);
    if (child == nullptr) {
      if (!create) return reg::kFileNotFound;
      if (!GrantsAccess(*node, reg::kKeyCreateSubKey)) return reg::kAccessDenied;
      child = &node->AddChild(part);
      OnKeyChanged(*node);
      OnKeyChanged(*child);
      *created = true;
    }
    if (child->is_link && (follow_last || !parts.Last())) {
      child = FollowLink(*child, depth);
      if (child == nullptr) return reg::kFileNotFound;
    }
    node = child;
  }
  *result = node;
  return reg::kSuccess;
}

RegStatus TreeStore::Resolve(KeyHandle base, std::u16string_view subkey, bool create,
                             RegNode** result, bool* created, bool follow_last) {
  RegNode* start = nullptr;
  if (IsRootKey(base)) {
    start = RootNode(base, create);
    if (start == nullptr) {
      // HKEY_PERFORMANCE_DATA and HKEY_DYN_DATA stand for no key at all.
      const bool keyless = base == RootKeyValue(RegKey::HKEY_PERFORMANCE_DATA) ||
                           base == RootKeyValue(RegKey::HKEY_DYN_DATA);
      return keyless ? reg::kInvalidHandle : reg::kFileNotFound;
    }
  } else {
    RegStatus status = Lookup(base, 0, &start);
    if (status != reg::kSuccess) return status;
  }
  return ResolveFrom(start, subkey, create, 0, result, created, follow_last);
}

RegStatus TreeStore::Lookup(KeyHandle key, std::uint32_t needed, RegNode** node) const {
  auto it = handles_.find(key);
  if (it == handles_.end()) return reg::kInvalidHandle;
  if (it->second.node->deleted) return reg::kKeyDeleted;
  if ((it->second.access & needed) != needed) return reg::kAccessDenied;
  *node = it->second.node;
  return reg::kSuccess;
}

KeyHandle TreeStore::NewHandle(RegNode& node, std::uint32_t access) {
  KeyHandle handle = next_handle_;
  next_handle_ += 4;
  handles_.emplace(handle, Handle{&node, access});
  return handle;
}

RegStatus TreeStore::Open(KeyHandle base, std::u16string_view subkey, bool create, bool follow_last,
                          std::uint32_t access, KeyHandle* result) {
  RegNode* node = nullptr;
  bool created = false;
  RegStatus status = Resolve(base, subkey, create, &node, &created, follow_last);
  if (status != reg::kSuccess) return status;
  if (!GrantsAccess(*node, access)) return reg::kAccessDenied;
  *result = NewHandle(*node, access);
  return reg::kSuccess;
}

RegStatus TreeStore::OpenKey(KeyHandle base, std::string_view subkey, std::uint32_t access,
                             KeyHandle* result) {
  return Open(base, Cp932ToUtf16(subkey), false, true, access, result);
}

RegStatus TreeStore::CreateKey(KeyHandle base, std::string_view subkey, std::uint32_t access,
                               KeyHandle* result) {
  return Open(base, Cp932ToUtf16(subkey), true, true, access, result);
}

RegStatus TreeStore::CreateKeyW(KeyHandle base, std::u16string_view subkey, std::uint32_t access,
                                KeyHandle* result) {
  return Open(base, subkey, true, true, access, result);
}

RegStatus TreeStore::OpenKeyNoFollow(KeyHandle base, std::string_view subkey,
                                     std::uint32_t access, KeyHandle* result) {
  return Open(base, Cp932ToUtf16(subkey), false, false, access, result);
}

RegStatus TreeStore::OpenKeyW(KeyHandle base, std::u16string_view subkey, std::uint32_t options,
                              std::uint32_t access, KeyHandle* result) {
  return Open(base, subkey, false, (options & reg::kOptionOpenLink) == 0, access, result);
}

RegStatus TreeStore::CloseKey(KeyHandle key) {
  return handles_.erase(key) == 1 ? reg::kSuccess : reg::kInvalidHandle;
}

RegStatus TreeStore::QueryInfoKey(KeyHandle key, std::uint32_t* subkeys, std::uint32_t* values) {
  RegNode* node = nullptr;
  RegStatus status = Lookup(key, reg::kKeyQueryValue, &node);
  if (status != reg::kSuccess) return status;
  if (subkeys != nullptr) *subkeys = static_cast<std::uint32_t>(node->ChildCount());
  // Counting the values decodes them; only a caller that asks pays for it.
  if (values != nullptr) *values = static_cast<std::uint32_t>(node->Values().size());
  return reg::kSuccess;
}

RegStatus TreeStore::EnumKey(KeyHandle key, std::uint32_t index, std::string* name) {
  RegNode* node = nullptr;
  RegStatus status = Lookup(key, reg::kKeyEnumerateSubKeys, &node);
  if (status != reg::kSuccess) return status;
  if (index >= node->ChildCount()) return reg::kNoMoreItems;
  *name = Utf16ToCp932(node->ChildAt(index).name);
  return reg::kSuccess;
}

RegStatus TreeStore::EnumValue(KeyHandle key, std::uint32_t index, std::string* name) {
  RegNode* node = nullptr;
  RegStatus status = Lookup(key, reg::kKeyQueryValue, &node);
  if (status != reg::kSuccess) return status;
  if (index >= node->Values().size()) return reg::kNoMoreItems;
  *name = Utf16ToCp932(node->Values()[index].name());
  return reg::kSuccess;
}

RegStatus TreeStore::DeleteKey(KeyHandle base, std::string_view subkey) {
  RegNode* node = nullptr;
  bool created = false;
  RegStatus status = Resolve(base, Cp932ToUtf16(subkey), false, &node, &created);
  if (status != reg::kSuccess) return status;
  return Remove(*node);
}

RegStatus TreeStore::QueryIsLink(KeyHandle key, bool* is_link) {
  RegNode* node = nullptr;
  RegStatus status = Lookup(key, 0, &node);
  if (status != reg::kSuccess) return status;
  *is_link = node->is_link;
  return reg::kSuccess;
}

RegStatus TreeStore::DeleteOpenKey(KeyHandle key) {
  RegNode* node = nullptr;
  RegStatus status = Lookup(key, reg::kDelete, &node);
  if (status != reg::kSuccess) return status;
  return Remove(*node);
}

bool TreeStore::IsFixed(const RegNode& key) {
  const RegNode* parent = key.parent;
  if (parent == nullptr || parent == root_.get() || parent->parent == root_.get()) return true;
  if (&key == Find(u"\\REGISTRY\\User\\.Default")) return true;
  for (KeyHandle root = RootKeyValue(RegKey::HKEY_CLASSES_ROOT); IsRootKey(root); ++root) {
    if (RootNode(root, false) == &key) return true;
  }
  return false;
}

RegStatus TreeStore::Remove(RegNode& key) {
  RegNode* parent = key.parent;
  if (IsFixed(key) || key.ChildCount() > 0 || !GrantsAccess(key, reg::kDelete) ||
      !GrantsAccess(*parent, reg::kKeyCreateSubKey)) {
    return reg::kAccessDenied;
  }
  parent->RemoveChild(key.name);
  OnKeyChanged(*parent);
  return reg::kSuccess;
}

RegStatus TreeStore::DeleteValue(KeyHandle key, std::string_view name) {
  return DeleteValueW(key, Cp932ToUtf16(name));
}

RegStatus TreeStore::DeleteValueW(KeyHandle key, std::u16string_view name) {
  RegNode* node = nullptr;
  RegStatus status = Lookup(key, reg::kKeySetValue, &node);
  if (status != reg::kSuccess) return status;
  if (!node->RemoveValue(name)) return reg::kFileNotFound;
  OnKeyChanged(*node);
  return reg::kSuccess;
}

RegStatus TreeStore::CreateLinkW(KeyHandle base, std::u16string_view subkey,
                                 std::u16string_view target) {
  const std::size_t end = subkey.find_last_not_of(u'\\');
  if (end == std::u16string_view::npos) return reg::kInvalidParameter;
  subkey = subkey.substr(0, end + 1);
  const std::size_t separator = subkey.rfind(u'\\');
  const std::u16string_view leaf =
      separator == std::u16string_view::npos ? subkey : subkey.substr(separator + 1);
  RegNode* parent = nullptr;
  bool created = false;
  RegStatus status = Resolve(base, separator == std::u16string_view::npos
                                       ? std::u16string_view()
                                       : subkey.substr(0, separator),
                             true, &parent, &created);
  if (status != reg::kSuccess) return status;
  RegNode* link = parent->Child(leaf);
  if (link == nullptr) {
    if (!GrantsAccess(*parent, reg::kKeyCreateSubKey)) return reg::kAccessDenied;
    link = &parent->AddChild(leaf);
    link->is_link = true;
    OnKeyChanged(*parent);
  }
  if (!link->is_link || !GrantsAccess(*link, reg::kKeySetValue)) return reg::kAccessDenied;
  link->SetValue(reg::kLinkValueName, reg::kRegLink, Utf16ToLeBytes(target));
  OnKeyChanged(*link);
  return reg::kSuccess;
}

RegStatus TreeStore::SetValue(KeyHandle key, std::string_view name, std::uint32_t type,
                              std::string_view data) {
  const std::string stored =
      IsStringType(type) ? Utf16ToLeBytes(Cp932ToUtf16(data)) : std::string();
  return SetValueW(key, Cp932ToUtf16(name), type,
                   IsStringType(type) ? std::string_view(stored) : data);
}

RegStatus TreeStore::SetValueW(KeyHandle key, std::u16string_view name, std::uint32_t type,
                               std::string_view data) {
  RegNode* node = nullptr;
  RegStatus status = Lookup(key, reg::kKeySetValue, &node);
  if (status != reg::kSuccess) return status;
  // Wine keeps the key's time when a value is set to what it holds already.
  if (node->SetValue(name, type, data)) OnKeyChanged(*node);
  return reg::kSuccess;
}

RegStatus TreeStore::QueryValue(KeyHandle key, std::string_view name, std::uint32_t* type,
                                std::string* data) {
  RegNode* node = nullptr;
  RegStatus status = Lookup(key, reg::kKeyQueryValue, &node);
  if (status != reg::kSuccess) return status;
  const RegValue* value = node->Value(Cp932ToUtf16(name));
  if (value == nullptr) return reg::kFileNotFound;
  if (type != nullptr) *type = value->type();
  if (data != nullptr) {
    *data = IsStringType(value->type()) ? Utf16ToCp932(LeBytesToUtf16(value->data()))
                                        : std::string(value->data());
  }
  return reg::kSuccess;
}

RegStatus TreeStore::EnumKeyW(KeyHandle key, std::uint32_t index, std::u16string* name) {
  RegNode* node = nullptr;
  RegStatus status = Lookup(key, reg::kKeyEnumerateSubKeys, &node);
  if (status != reg::kSuccess) return status;
  if (index >= node->ChildCount()) return reg::kNoMoreItems;
  *name = node->ChildAt(index).name;
  return reg::kSuccess;
}

RegStatus TreeStore::EnumValueW(KeyHandle key, std::uint32_t index, std::u16string* name,
                                std::uint32_t* type, std::string* data) {
  RegNode* node = nullptr;
  RegStatus status = Lookup(key, reg::kKeyQueryValue, &node);
  if (status != reg::kSuccess) return status;
  if (index >= node->Values().size()) return reg::kNoMoreItems;
  const RegValue& value = node->Values()[index];
  if (name != nullptr) *name = value.name();
  if (type != nullptr) *type = value.type();
  if (data != nullptr) *data = value.data();
  return reg::kSuccess;
}

RegStatus TreeStore::QueryKeyPathW(KeyHandle key, std::u16string* path) {
  RegNode* node = nullptr;
  RegStatus status = Lookup(key, 0, &node);
  if (status != reg::kSuccess) return status;
  *path = node->Path();
  return reg::kSuccess;
}

}  // namespace tidra
