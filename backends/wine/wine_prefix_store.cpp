#include "backends/wine/wine_prefix_store.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "backends/wine/wine_format.h"
#include "backends/wine/wine_server.h"
#include "core/text/cp932.h"

namespace tidra::wine {

namespace {

// Windows keeps keys at most 512 levels deep; deeper paths are not a registry Wine wrote.
constexpr std::size_t kMaxDepth = 512;

constexpr std::size_t kWriteChunk = 256 << 10;

// A prefix or a file that cannot be read as a registry.
[[noreturn]] void ThrowUnreadable(const std::string& message) {
  throw Exception(ErrorKind::kFileOpen, Utf8ToCp932(message));
}

// A commit that writes nothing.
[[noreturn]] void ThrowUnwritten(const std::string& message) {
  throw Exception(ErrorKind::kFileCreate, Utf8ToCp932(message));
}

std::string ChangedSinceRead(const std::string& path) {
  return path + " was changed by another program since Tidra read it. Nothing was written; run "
                "Tidra again to work on the new contents.";
}

std::string NotARegularFile(const std::string& path) {
  return path + " is not a regular file (a folder, a FIFO or a device). Nothing was read.";
}

std::u16string SidFromBranch(std::u16string_view branch) {
  constexpr std::u16string_view kUsers = u"REGISTRY\\User\\";
  if (branch.size() > kUsers.size() && branch.substr(0, kUsers.size()) == kUsers) {
    std::u16string_view sid = branch.substr(kUsers.size());
    if (sid.find(u'\\') == std::u16string_view::npos) return std::u16string(sid);
  }
  return std::u16string(TreeStore::kDefaultUserSid);
}

std::vector<RegValue> ToRegValues(const std::vector<Value>& values) {
  std::vector<RegValue> out;
  out.reserve(values.size());
  for (const Value& v : values) out.emplace_back(v.name, v.type, v.data);
  return out;
}

// Whether two names are the same units; a comparison of bytes, not unit by unit.
bool SameUnits(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
}

// Builds the tree from the sections of one file, whose bytes the store keeps. Keys keep where their
// text lies in them; their values are decoded from it when first used.
class TreeLoader : public SectionSink {
 public:
  TreeLoader(RegNode& branch, std::string file, const FileBuffer& buffer, const ValueSource& values)
      : branch_(branch), file_(std::move(file)), buffer_(buffer), values_(values) {}

  void OnSection(Section& s) override {
    if (s.path.size() > kMaxDepth) {
      throw FormatError(file_, s.line, 1, "key path deeper than 512 levels");
    }
    const std::size_t offset = static_cast<std::size_t>(s.text.data() - buffer_.data().data());
    if (first_) {
      first_ = false;
      preamble_ = std::string(buffer_.data().substr(0, offset));
    }
    // Sections come depth first, so the previous one's path is mostly shared.
    std::size_t same = 0;
    while (same < s.path.size() && same < nodes_.size() && SameUnits(names_[same], s.path[same])) {
      ++same;
    }
    nodes_.resize(same);
    RegNode* node = same ? nodes_.back() : &branch_;
    if (names_.size() < s.path.size()) names_.resize(s.path.size());
    for (std::size_t i = same; i < s.path.size(); ++i) {
      node = &node->AddChild(s.path[i]);
      names_[i].assign(s.path[i]);  // into the string there before, which keeps its memory
      nodes_.push_back(node);
    }
    if (node->wine_size != 0 || node->wine_changed || s.text.size() > 0xFFFFFFFFu) {
      // A second section for the same key: its text alone no longer says what the key holds,
      // so the key is written whole if the file is written (its time stays the loaded one).
      // The values of both are decoded now, while each section's text is known.
      node->Values();
      Section whole;
      ParseSection(s.text, file_, whole);
      node->SetValues(ToRegValues(whole.values));
      node->wine_size = 0;
      node->wine_changed = true;
    } else {
      node->wine_offset = offset;
      node->wine_size = static_cast<std::uint32_t>(s.text.size());
      if (s.value_lines > 0) node->SetValueSource(&values_);
    }
    node->wine_modified = s.modified;
    if (s.has_class) node->class_name = std::make_unique<std::u16string>(std::move(s.class_name));
    if (s.is_link) node->is_link = true;
  }

  // The text before the first section, once there was one.
  bool has_preamble() const { return !first_; }
  std::string& preamble() { return preamble_; }

 private:
  RegNode& branch_;
  const std::string file_;
  const FileBuffer& buffer_;
  const ValueSource& values_;
  bool first_ = true;
  std::string preamble_;
  std::vector<std::u16string> names_;
  std::vector<RegNode*> nodes_;
};

bool NeedsSection(const RegNode& key) {
  return !key.Values().empty() || key.ChildCount() == 0 || key.class_name || key.is_link;
}

// Calls visit(key, path) for the branch and each key below it, depth first, a parent before its
// children, children in Wine's order: the order Wine writes, and so the order of the sections in
// a file Wine wrote. path holds the names from the branch down to the key.
template <typename Visit>
void ForEachKey(RegNode& branch, Visit visit) {
  struct Frame {
    RegNode* node;
    std::size_t next_child;
  };
  std::vector<Frame> stack;
  std::vector<std::u16string_view> path;
  visit(branch, path);
  stack.push_back({&branch, 0});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next_child == top.node->ChildCount()) {
      stack.pop_back();
      if (!path.empty()) path.pop_back();
      continue;
    }
    RegNode& child = top.node->ChildAt(top.next_child++);
    path.push_back(child.name);
    visit(child, path);
    stack.push_back({&child, 0});
  }
}

}  // namespace

const char* WinePrefixStore::FileName(FileId file) {
  switch (file) {
    case kSystem: return "system.reg";
    case kUser: return "user.reg";
    case kUserDefault: return "userdef.reg";
  }
  return "";
}

std::string WinePrefixStore::FilePath(FileId file) const { return prefix_ + "/" + FileName(file); }

std::unique_ptr<WinePrefixStore> WinePrefixStore::Open(const std::string& prefix_in,
                                                       Options options) {
  std::string prefix = prefix_in;
  while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
  struct stat st{};
  if (prefix.empty() || ::stat(prefix.c_str(), &st) != 0) {
    ThrowUnreadable("The Wine prefix " + prefix_in + " does not exist.");
  }
  if (!S_ISDIR(st.st_mode)) ThrowUnreadable("The Wine prefix " + prefix_in + " is not a folder.");
  for (int f = 0; f < kFileCount; ++f) {
    const std::string path = prefix + "/" + FileName(static_cast<FileId>(f));
    if (::stat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) {
        ThrowUnreadable("The Wine prefix " + prefix + " has no registry file " + path + ".");
      }
      continue;  // reported when it is read
    }
    if (!S_ISREG(st.st_mode)) ThrowUnreadable(NotARegularFile(path));
  }
  if (!options.load_while_served) CheckNoServer(prefix, options.server_tmp_root);

  std::array<FileBuffer, kFileCount> data;
  std::array<FileIdentity, kFileCount> ids;
  for (int f = 0; f < kFileCount; ++f) {
    const std::string path = prefix + "/" + FileName(static_cast<FileId>(f));
    if (!data[f].Read(path, &ids[f])) {
      if (errno == ESTALE) ThrowUnreadable(path + " changed while Tidra read it. Try again.");
      if (errno == EINVAL) ThrowUnreadable(NotARegularFile(path));
      ThrowUnreadable("Cannot read " + path + ": " + std::strerror(errno) + ".");
    }
  }
  // user.reg's second line names the user's branch, and so HKEY_CURRENT_USER.
  std::u16string sid(kDefaultUserSid);
  {
    const std::string_view user = data[kUser].data();
    const std::size_t nl = user.find('\n');
    if (nl != std::string::npos) {
      std::string two_lines(user.substr(0, user.find('\n', nl + 1)));
      two_lines += "\n";
      try {
        class Ignore : public SectionSink {
          void OnSection(Section&) override {}
        } ignore;
        sid = SidFromBranch(ParseFile(two_lines, "user.reg", ignore).branch);
      } catch (const Exception& e) {
        // Reported with its full path when the file itself is loaded.
        if (e.kind() != ErrorKind::kFileFormat) throw;
      }
      // Two files in one branch would each be written with the other's keys.
      if (CompareRegNames(sid, u".Default") == 0) {
        const std::string_view line = user.substr(nl + 1, user.find('\n', nl + 1) - nl - 1);
        throw FormatError(prefix + "/" + FileName(kUser), 2, static_cast<int>(line.rfind('\\')) + 2,
                          "names the branch REGISTRY\\User\\.Default, which is userdef.reg's");
      }
    }
  }
  std::unique_ptr<WinePrefixStore> store(new WinePrefixStore(prefix, std::move(options), sid));
  for (int f = 0; f < kFileCount; ++f) store->Load(static_cast<FileId>(f), std::move(data[f]), ids[f]);
  return store;
}

WinePrefixStore::WinePrefixStore(std::string prefix, Options options, std::u16string user_sid)
    : TreeStore(user_sid), prefix_(std::move(prefix)), options_(std::move(options)) {
  if (options_.ops == nullptr) options_.ops = &FileOps::Default();
  files_[kSystem].branch = &Ensure(u"\\REGISTRY\\Machine");
  files_[kUser].branch = &Ensure(u"\\REGISTRY\\User\\" + user_sid);
  files_[kUserDefault].branch = &Ensure(u"\\REGISTRY\\User\\.Default");
}

std::vector<RegValue> WinePrefixStore::SectionValues::DecodeValues(const RegNode& key) const {
  Section section;
  ParseSection(bytes->data().substr(key.wine_offset, key.wine_size), path, section);
  return ToRegValues(section.values);
}

void WinePrefixStore::Load(FileId id, FileBuffer data, const FileIdentity& identity) {
  File& file = files_[id];
  file.identity = identity;
  file.bytes = std::move(data);
  file.as_loaded = true;
  file.read_only = !ModeAllowsWriting(identity);
  file.values.bytes = &file.bytes;
  file.values.path = FilePath(id);
  TreeLoader loader(*file.branch, FilePath(id), file.bytes, file.values);
  FileInfo info = ParseFile(file.bytes.data(), FilePath(id), loader, Values::kChecked);
  file.preamble = loader.has_preamble() ? std::move(loader.preamble()) : std::string(info.preamble);
  file.trailer = std::string(info.trailer);
}

int WinePrefixStore::FileOf(const RegNode& key) const {
  for (const RegNode* n = &key; n != nullptr; n = n->parent) {
    for (int f = 0; f < kFileCount; ++f) {
      if (files_[f].branch == n) return f;
    }
  }
  return -1;
}

void WinePrefixStore::OnKeyChanged(RegNode& key) {
  const int f = FileOf(key);
  if (f < 0) return;  // outside the three branches: not kept in any file
  key.wine_changed = true;
  key.wine_modified = FiletimeNow();
  files_[f].changed = true;
}

bool WinePrefixStore::GrantsAccess(const RegNode& key, std::uint32_t access) const {
  if (!TreeStore::GrantsAccess(key, access)) return false;
  if ((access & ~reg::kKeyRead) == 0) return true;
  // A key no file holds (HKEY_USERS itself, a user's key other than the three branches) would
  // never be saved: it is read-only, so that a write there fails instead of vanishing.
  const int f = FileOf(key);
  return f >= 0 && !files_[f].read_only;
}

template <typename Flush>
void WinePrefixStore::Write(FileId id, std::string& out, Flush flush,
                            std::vector<RegNode*>* renewed) const {
  const File& file = files_[id];
  const std::string_view source = file.bytes.data();
  auto end_line = [&out] {
    if (!out.empty() && out.back() != '\n') out.push_back('\n');
  };
  out += file.preamble;
  const std::uint64_t now = FiletimeNow();
  ForEachKey(*file.branch, [&](RegNode& key, const std::vector<std::u16string_view>& path) {
    const bool raw = !key.wine_changed && key.wine_size != 0;
    if (raw || NeedsSection(key)) {
      end_line();
      if (raw) {
        out.append(source.substr(key.wine_offset, key.wine_size));
      } else {
        AppendSectionHead(out, {&path, key.wine_modified ? key.wine_modified : now,
                                key.class_name.get(), key.is_link});
        for (const RegValue& v : key.Values()) AppendValue(out, v.name(), v.type(), v.data());
      }
    }
    if (renewed && key.wine_changed) renewed->push_back(&key);
    if (out.size() >= kWriteChunk) {
      flush(out);
      out.clear();
    }
  });
  if (!file.trailer.empty()) {
    end_line();
    out += file.trailer;
  }
}

void WinePrefixStore::CheckStillAsRead(FileId id) const {
  // The file as loaded is compared with the bytes kept, byte for byte; a file written since, with
  // the digest of what was written.
  FileIdentity now;
  bool same = false;
  bool read = false;
  if (files_[id].as_loaded) {
    read = CompareFile(FilePath(id), files_[id].bytes.data(), &same, &now);
  } else {
    std::uint64_t hash = 0;
    read = HashFile(FilePath(id), &hash, &now);
    same = hash == files_[id].hash;
  }
  if (!read) {
    if (errno == ESTALE) ThrowUnwritten(ChangedSinceRead(FilePath(id)));
    ThrowUnwritten("Cannot read back " + FilePath(id) + ": " + std::strerror(errno) + ". Nothing was written.");
  }
  // The identity alone can miss a rewrite within one tick of the file system's clock.
  if (!now.SameContentAs(files_[id].identity) || !same) {
    ThrowUnwritten(ChangedSinceRead(FilePath(id)));
  }
}

std::string WinePrefixStore::Serialize(FileId id) const {
  std::string all;
  std::string buffer;
  Write(id, buffer, [&all](const std::string& chunk) { all += chunk; }, nullptr);
  all += buffer;
  return all;
}

std::vector<WinePrefixStore::FileId> WinePrefixStore::ChangedFiles() const {
  std::vector<FileId> changed;
  for (int f = 0; f < kFileCount; ++f) {
    if (files_[f].changed) changed.push_back(static_cast<FileId>(f));
  }
  return changed;
}

void WinePrefixStore::RemoveLeftovers() const {
  // A run killed while it wrote left its temporary files, up to the size of the file each.
  RemoveDeadTemporaries(*options_.ops, prefix_ + "/wineserver");
  for (int f = 0; f < kFileCount; ++f) {
    if (char* real = ::realpath(FilePath(static_cast<FileId>(f)).c_str(), nullptr)) {
      RemoveDeadTemporaries(*options_.ops, real);
      std::free(real);
    }
  }
}

WinePrefixStore::NewFile WinePrefixStore::WriteNewFile(FileId f) const {
  // The text of a key that did not change is copied from the bytes loaded, which are the store's
  // own memory: no writer can change them under the copy. Whether the file on disk is still those
  // bytes is checked just before the new file takes its place; a file that plainly changed is
  // refused before anything is written.
  FileIdentity now;
  if (!StatFile(FilePath(f), &now)) {
    ThrowUnwritten("Cannot read back " + FilePath(f) + ": " + std::strerror(errno) + ". Nothing was written.");
  }
  if (!now.SameContentAs(files_[f].identity)) ThrowUnwritten(ChangedSinceRead(FilePath(f)));
  if (now.nlink > 1) {
    ThrowUnwritten(FilePath(f) +
                   " has several hard links, and replacing it would separate them. Nothing was written.");
  }
  NewFile file;
  file.replacement = std::make_unique<Replacement>(*options_.ops, FilePath(f), files_[f].identity);
  ContentHash hash;
  std::string buffer;
  buffer.reserve(kWriteChunk + 65536);
  Write(f, buffer,
        [&file, &hash](const std::string& chunk) {
          file.replacement->Write(chunk);
          hash.Add(chunk);
        },
        &file.renewed);
  file.replacement->Write(buffer);
  hash.Add(buffer);
  file.replacement->Finish();
  file.hash = hash.Value();
  return file;
}

void WinePrefixStore::Install(FileId f, NewFile& written) {
  written.replacement->Install();
  // A key written anew has its values decoded and no text among the bytes loaded: the next write
  // makes the same text again from the tree. A key copied as it was keeps its text there.
  for (RegNode* key : written.renewed) {
    key->wine_size = 0;
    key->wine_changed = false;
  }
  File& file = files_[f];
  file.changed = false;
  file.as_loaded = false;
  file.hash = written.hash;
  StatFile(FilePath(f), &file.identity);
}

void WinePrefixStore::Commit() {
  const std::vector<FileId> changed = ChangedFiles();
  if (changed.empty()) return;
  for (FileId f : changed) {
    if (files_[f].read_only) ThrowUnwritten(FilePath(f) + " is read-only. Nothing was written.");
  }
  const ServerLock lock = ServerLock::Acquire(prefix_, options_.server_tmp_root);
  RemoveLeftovers();
  // Every new file complete before any is put in place.
  std::vector<NewFile> written;
  for (FileId f : changed) written.push_back(WriteNewFile(f));
  // Another writer may have replaced or rewritten a file meanwhile: the new files would undo
  // its work unseen. Checked once more after all are complete, just before the first rename.
  for (FileId f : changed) CheckStillAsRead(f);
  for (std::size_t i = 0; i < changed.size(); ++i) Install(changed[i], written[i]);
}

}  // namespace tidra::wine
