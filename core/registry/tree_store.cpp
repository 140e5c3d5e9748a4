/*
 * Answers the store's operations from a tree of RegNode objects in memory and a table of open
 * handles. Calls that take a path go through Resolve and ResolveFrom, which walk the tree, make
 * missing keys on request and follow links; calls on an open key go through Lookup, which checks
 * the handle first. The cp932 functions convert their text and then work on the same UTF-16 tree
 * as the wide ones. Changes asked for by callers are made in the tree first and then reported
 * through OnKeyChanged.
 */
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

// Limits links whose targets lead through further links, so two links that point at each other end
// in a failure, not in endless recursion. Links side by side in one path do not add up.
constexpr int kMaxLinkDepth = 16;

// Picks the types that SetValue and QueryValue convert between cp932 and UTF-16. REG_LINK is not
// among them, so a link's target passes through both as raw bytes.
bool IsStringType(std::uint32_t type) {
  return type == reg::kRegSz || type == reg::kRegExpandSz || type == reg::kRegMultiSz;
}

// The elements of a path, split at '\' with empty elements skipped, so "" and "\" both name the
// base itself. Walked in place: no list of them is made.
class PathParts {
 public:
  // Steps to the first element at once, so Current can be read as soon as Done has been found
  // false. The path is only viewed: its text must outlive the walk.
  explicit PathParts(std::u16string_view path) : path_(path) { Next(); }
  bool Done() const { return done_; }
  std::u16string_view Current() const { return current_; }
  // Whether Current is the last element.
  bool Last() const { return path_.find_first_not_of(u'\\', at_) == std::u16string_view::npos; }
  // For "\A\\B" the first call starts at 1 and stops at 2, giving "A"; the second skips both
  // separators, starts at 4 and gives "B"; the third finds nothing and sets done_.
  void Next() {
    const std::size_t start = path_.find_first_not_of(u'\\', at_);
    if (start == std::u16string_view::npos) {
      done_ = true;
      return;
    }
    // After the last element find returns npos; min turns that into the path's length.
    at_ = std::min(path_.find(u'\\', start), path_.size());
    current_ = path_.substr(start, at_ - start);
  }

 private:
  std::u16string_view path_;
  std::u16string_view current_;
  // The position just after Current, at its separator or at the end of the path; Last searches
  // onward from here.
  std::size_t at_ = 0;
  bool done_ = false;
};

}  // namespace

TreeStore::TreeStore(std::u16string user_sid, ChunkMemory* memory)
    : user_sid_(std::move(user_sid)), root_(std::make_unique<RegNode>()) {
  // Has to come before the first Ensure, which already adds children to the root.
  if (memory != nullptr) root_->KeepChildrenIn(*memory);
  Ensure(u"\\REGISTRY\\Machine");
  Ensure(u"\\REGISTRY\\User");
}

TreeStore::~TreeStore() = default;

// Takes each key as it stands: a link on the way is not followed, unlike in ResolveFrom. An empty
// path gives the root node.
RegNode* TreeStore::Find(std::u16string_view path) const {
  RegNode* node = root_.get();
  for (PathParts parts(path); !parts.Done(); parts.Next()) {
    node = node->Child(parts.Current());
    if (node == nullptr) return nullptr;
  }
  return node;
}

// Adds keys without reporting them to OnKeyChanged, unlike the creating branch of FindRootNode.
RegNode& TreeStore::Ensure(std::u16string_view path) {
  RegNode* node = root_.get();
  for (PathParts parts(path); !parts.Done(); parts.Next()) node = &node->AddChild(parts.Current());
  return *node;
}

// Gives the node itself, with no handle made and no access checked; every failure of Resolve
// becomes nullptr.
RegNode* TreeStore::FindKey(KeyHandle base, std::u16string_view subkey) {
  RegNode* node = nullptr;
  bool created = false;
  return Resolve(base, subkey, false, &node, &created) == reg::kSuccess ? node : nullptr;
}

RegNode* TreeStore::RootNode(KeyHandle root, bool create) {
  if (!IsRootKey(root)) return nullptr;
  // The key a root stands for is never deleted through the store, but checked all the same.
  RegNode*& known = root_nodes_[root - RootKeyValue(RegKey::HKEY_CLASSES_ROOT)];
  // The slot is the root's ordinal, so 0x80000003 uses slot 3. A remembered node counts only while
  // it is not marked deleted and its parents still lead up to root_; otherwise the search is made
  // again.
  if (known != nullptr && !known->deleted) {
    const RegNode* top = known;
    while (top->parent != nullptr) top = top->parent;
    if (top == root_.get()) return known;
  }
  // A failed search leaves nullptr in the slot, which the test above rejects, so a key made later
  // is still found by the next call.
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
    // The two roots without a key end here, also when create is set; Resolve tells them apart from
    // a root whose key is merely missing.
    default: return nullptr;
  }
  if (create) {
    // A missing base key is made the way the registry makes keys, so a file store notes it.
    RegNode* node = root_.get();
    for (PathParts parts(path); !parts.Done(); parts.Next()) {
      RegNode* child = node->Child(parts.Current());
      if (child == nullptr) {
        child = &node->AddChild(parts.Current());
        // Both nodes have changed: the parent gained a subkey and the child is new.
        OnKeyChanged(*node);
        OnKeyChanged(*child);
      }
      node = child;
    }
    return node;
  }
  return Find(path);
}

// Does nothing in this class. Calls come after the tree has been changed, so an override sees the
// new state.
void TreeStore::OnKeyChanged(RegNode&) {}

bool TreeStore::GrantsAccess(const RegNode& key, std::uint32_t access) const {
  // A key with deny_write grants only the bits within kKeyRead: kKeyQueryValue leaves nothing
  // after the mask, while kKeyAllAccess (0xF003F) leaves 0xD0026 and is refused.
  return !key.deny_write || (access & ~reg::kKeyRead) == 0;
}

RegNode* TreeStore::FollowLink(const RegNode& link, int depth) {
  const RegValue* target = link.Value(reg::kLinkValueName);
  if (target == nullptr || target->type() != reg::kRegLink || depth >= kMaxLinkDepth) return nullptr;
  RegNode* node = nullptr;
  bool created = false;
  // The target is a full name, so the walk starts at root_, not at the link. It never creates: a
  // missing target stays missing even when the outer walk is making keys.
  if (ResolveFrom(root_.get(), LeBytesToUtf16(target->data()), false, depth + 1, &node, &created) !=
      reg::kSuccess) {
    return nullptr;
  }
  return node;
}

// Writes result only on success and created only when it makes a key, so callers set created to
// false beforehand.
RegStatus TreeStore::ResolveFrom(RegNode* start, std::u16string_view path, bool create, int depth,
                                 RegNode** result, bool* created, bool follow_last) {
  RegNode* node = start;
  for (PathParts parts(path); !parts.Done(); parts.Next()) {
    const std::u16string_view part = parts.Current();
    RegNode* child = node->Child(part);
    if (child == nullptr) {
      if (!create) return reg::kFileNotFound;
      // Only the key that would receive the new child is asked; existing keys are walked through
      // whatever they refuse.
      if (!GrantsAccess(*node, reg::kKeyCreateSubKey)) return reg::kAccessDenied;
      child = &node->AddChild(part);
      OnKeyChanged(*node);
      OnKeyChanged(*child);
      *created = true;
    }
    // With follow_last unset, "A\L" ends at the link L itself, but in "A\L\B" L is still followed,
    // since B must be looked up in its target.
    if (child->is_link && (follow_last || !parts.Last())) {
      child = FollowLink(*child, depth);
      if (child == nullptr) return reg::kFileNotFound;
    }
    node = child;
  }
  *result = node;
  return reg::kSuccess;
}

// Chooses the starting node: a root key value goes through RootNode, which also makes the root's
// own key when create is set, and any other base must be an open handle.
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
    // Asks for no access bits: a handle opened for reading can serve as a base, and the nodes
    // reached decide what is allowed.
    RegStatus status = Lookup(base, 0, &start);
    if (status != reg::kSuccess) return status;
  }
  return ResolveFrom(start, subkey, create, 0, result, created, follow_last);
}

// The order of the tests decides the answer: a handle to a deleted key gives kKeyDeleted even when
// it also lacks the needed access. All needed bits must be present, so kKeyRead does not satisfy
// kKeySetValue.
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
  // Numbers move on and closed ones are not put back for reuse, so a stale handle is reported as
  // invalid and does not reach the next key opened.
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
  // Tested on the key finally reached, after links. The handle then records the access asked for,
  // which Lookup checks on later calls.
  if (!GrantsAccess(*node, access)) return reg::kAccessDenied;
  *result = NewHandle(*node, access);
  return reg::kSuccess;
}

RegStatus TreeStore::OpenKey(KeyHandle base, std::string_view subkey, std::uint32_t access,
                             KeyHandle* result) {
  // Converting before the path is split keeps double-byte characters whole: the cp932 pair 83 5C
  // ends in the byte of "\" but becomes one UTF-16 unit, not a separator.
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
  // Only the link bit matters here; other options have no effect.
  return Open(base, subkey, false, (options & reg::kOptionOpenLink) == 0, access, result);
}

RegStatus TreeStore::CloseKey(KeyHandle key) {
  // Bypasses Lookup, so a handle to a deleted key can still be closed; closing one twice gives
  // kInvalidHandle.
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
  // The index is applied to the children as they are now. Nothing is remembered between calls, so
  // a caller that deletes while listing must expect positions to move.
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
  // The access of the base handle plays no part; Remove asks the key and its parent.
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
  // Leaves the handle in the table, so it still has to be closed with CloseKey.
  return Remove(*node);
}

bool TreeStore::IsFixed(const RegNode& key) {
  const RegNode* parent = key.parent;
  // Covers the root node, \REGISTRY and the keys directly below it, such as Machine and User. The
  // null test must come first, because the later ones read through parent.
  if (parent == nullptr || parent == root_.get() || parent->parent == root_.get()) return true;
  if (&key == Find(u"\\REGISTRY\\User\\.Default")) return true;
  // Looks without creating, so a question about one key does not make others. Roots without a key
  // give nullptr, which never equals the address of key.
  for (KeyHandle root = RootKeyValue(RegKey::HKEY_CLASSES_ROOT); IsRootKey(root); ++root) {
    if (RootNode(root, false) == &key) return true;
  }
  return false;
}

RegStatus TreeStore::Remove(RegNode& key) {
  RegNode* parent = key.parent;
  // IsFixed has to be asked first: it is true for a node without a parent, which keeps *parent
  // from being reached with null.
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
  // An absent value returns before OnKeyChanged, so an unchanged key is not reported.
  if (!node->RemoveValue(name)) return reg::kFileNotFound;
  OnKeyChanged(*node);
  return reg::kSuccess;
}

RegStatus TreeStore::CreateLinkW(KeyHandle base, std::u16string_view subkey,
                                 std::u16string_view target) {
  // Trailing separators are dropped first: "Software\Wine\" gives the parent path "Software" and
  // the leaf "Wine". A path of separators alone names no key to turn into a link and is refused.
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
  // Looked up directly in the parent, so an existing link is found as itself and its target is
  // left alone.
  RegNode* link = parent->Child(leaf);
  if (link == nullptr) {
    if (!GrantsAccess(*parent, reg::kKeyCreateSubKey)) return reg::kAccessDenied;
    link = &parent->AddChild(leaf);
    // Set before the report, so that OnKeyChanged already finds a link. Only a new key is marked;
    // an existing ordinary key fails the test below.
    link->is_link = true;
    OnKeyChanged(*parent);
  }
  if (!link->is_link || !GrantsAccess(*link, reg::kKeySetValue)) return reg::kAccessDenied;
  // No terminating zero is added here: FollowLink takes the whole data as the path. Whether the
  // target exists is not checked.
  link->SetValue(reg::kLinkValueName, reg::kRegLink, Utf16ToLeBytes(target));
  OnKeyChanged(*link);
  return reg::kSuccess;
}

RegStatus TreeStore::SetValue(KeyHandle key, std::string_view name, std::uint32_t type,
                              std::string_view data) {
  // Held in a local so that the view passed to SetValueW stays valid during the call. The
  // terminating zero is converted too: the bytes 41 00 become 41 00 00 00.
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
  // Undoes the conversion made by SetValue for string types. Either output may be null when the
  // caller does not want it.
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
  // Strings stay in UTF-16LE here, the form SetValueW takes, so a value can be copied without
  // passing through cp932.
  if (data != nullptr) *data = value.data();
  return reg::kSuccess;
}

RegStatus TreeStore::QueryKeyPathW(KeyHandle key, std::u16string* path) {
  RegNode* node = nullptr;
  // Needs no access bits. The path comes from the node, so a handle opened through a link names
  // the target.
  RegStatus status = Lookup(key, 0, &node);
  if (status != reg::kSuccess) return status;
  *path = node->Path();
  return reg::kSuccess;
}

}  // namespace tidra
