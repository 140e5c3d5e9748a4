#include "core/registry/reg_node.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/registry/reg_name_order.h"
#include "core/text/exception.h"

namespace tidra {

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

}  // namespace tidra
