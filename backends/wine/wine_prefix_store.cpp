#include "backends/wine/wine_prefix_store.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "backends/wine/wine_format.h"
#include "backends/wine/wine_server.h"
#include "core/text/cp932.h"
#include "core/text/translate.h"

namespace tidra::wine {

namespace {

// Windows keeps keys at most 512 levels deep; deeper paths are not a registry Wine wrote.
constexpr std::size_t kMaxDepth = 512;

constexpr std::size_t kWriteChunk = 256 << 10;

// The files are checked when read again in blocks of this size, each with the digest it had when
// it was loaded: a key's values read again cost the reading of a block, and the store keeps a
// digest per block, not per key.
constexpr std::size_t kDigestBlock = 64 << 10;

// Bytes of a file read at a time for the values of keys: one block, as the keys whose values a
// run reads lie far apart.
constexpr std::size_t kValuesWindow = kDigestBlock;

// A prefix or a file that cannot be read as a registry.
[[noreturn]] void ThrowUnreadable(const std::string& message) {
  throw Exception(ErrorKind::kFileOpen, Utf8ToCp932(message));
}

// A commit that writes nothing.
[[noreturn]] void ThrowUnwritten(const std::string& message) {
  throw Exception(ErrorKind::kFileCreate, Utf8ToCp932(message));
}

[[noreturn]] void ThrowReadOnly(const std::string& path) {
  ThrowUnwritten(Fill(Tr("%s is read-only. Nothing was written."), {path}));
}

// The files' names: "system.reg", "system.reg and user.reg", "system.reg, user.reg and userdef.reg".
std::string Names(const std::vector<WinePrefixStore::FileId>& files) {
  std::string names;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i > 0) names += i + 1 == files.size() ? Tr(" and ") : ", ";
    names += WinePrefixStore::FileName(files[i]);
  }
  return names;
}

std::string ChangedSinceRead(const std::string& path) {
  return Fill(Tr("%s was changed by another program since Tidra read it. Nothing was written; run Tidra "
                 "again to work on the new contents."),
              {path});
}

std::string NotARegularFile(const std::string& path) {
  return Fill(Tr("%s is not a regular file (a folder, a FIFO or a device). Nothing was read."), {path});
}

// A read of a registry file that failed, errno telling why.
[[noreturn]] void ThrowNotRead(const std::string& path) {
  if (errno == ESTALE) ThrowUnreadable(Fill(Tr("%s changed while Tidra read it. Try again."), {path}));
  if (errno == EINVAL) ThrowUnreadable(NotARegularFile(path));
  const std::string reason = std::strerror(errno);
  ThrowUnreadable(Fill(Tr("Cannot read %s: %s."), {path, reason}));
}

// A read of a registry file's text again, errno telling why it failed: a file that ends before
// the text did was changed.
[[noreturn]] void ThrowNotReadAgain(const std::string& path, bool writing) {
  const std::string reason = std::strerror(errno);
  const std::string message = errno == ESTALE
                                  ? ChangedSinceRead(path)
                                  : Fill(Tr("Cannot read back %s: %s. Nothing was written."), {path, reason});
  if (writing) ThrowUnwritten(message);
  ThrowUnreadable(message);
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

// Builds the tree from the sections of one file, read a run at a time. Keys keep where their text
// lies in the file; their values are decoded from it when first used.
class TreeLoader : public SectionSink {
 public:
  TreeLoader(RegNode& branch, std::string file, const ValueSource& values, const posix::SourceFile& source,
             posix::FileOps& ops)
      : branch_(branch), file_(std::move(file)), values_(values), source_(source), ops_(ops) {}

  // The next run's text is at `text`, `offset` bytes into the file.
  void StartRun(const char* text, std::uint64_t offset) {
    run_ = text;
    run_offset_ = offset;
  }

  void OnSection(Section& s) override {
    if (s.path.size() > kMaxDepth) {
      throw FormatError(file_, s.line, 1, Tr("key path deeper than 512 levels"));
    }
    // Sections come depth first, so the previous one's path is mostly shared; the reader knows
    // how far, mostly.
    std::size_t same = std::min(s.unchanged_names, nodes_.size());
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
    if (node->source_size != 0 || node->changed || s.text.size() > RegNode::kMaxSourceSize) {
      // A second section for the same key: its text alone no longer says what the key holds,
      // so the key is written whole if the file is written (its time stays the loaded one).
      // The values of both are decoded now, the first's read again from the file, which is
      // still being read and checked for a change at the end.
      if (node->source_size != 0 && !node->ValuesDecoded()) {
        std::string first(node->source_size, '\0');
        if (!source_.ReadAt(ops_, first.data(), first.size(), node->source_offset)) ThrowNotRead(file_);
        node->SetValueSource(nullptr);
        node->SetValues(DecodedValues(first));
      }
      node->SetValues(DecodedValues(s.text));
      node->source_size = 0;
      node->changed = true;
    } else {
      node->source_offset = run_offset_ + static_cast<std::uint64_t>(s.text.data() - run_);
      node->source_size = static_cast<std::uint32_t>(s.text.size());
      if (s.value_lines > 0) node->SetValueSource(&values_);
      node->value_name_filter = s.value_names;
    }
    node->last_write = s.modified;
    if (s.has_class) node->class_name = std::make_unique<std::u16string>(std::move(s.class_name));
    if (s.is_link) node->is_link = true;
  }

 private:
  std::vector<RegValue> DecodedValues(std::string_view text) const {
    Section section;
    ParseSection(text, file_, section);
    return ToRegValues(section.values);
  }

  RegNode& branch_;
  const std::string file_;
  const ValueSource& values_;
  const posix::SourceFile& source_;
  posix::FileOps& ops_;
  const char* run_ = nullptr;
  std::uint64_t run_offset_ = 0;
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
    ThrowUnreadable(Fill(Tr("The Wine prefix %s does not exist."), {prefix_in}));
  }
  if (!S_ISDIR(st.st_mode)) ThrowUnreadable(Fill(Tr("The Wine prefix %s is not a folder."), {prefix_in}));
  for (int f = 0; f < kFileCount; ++f) {
    const std::string path = prefix + "/" + FileName(static_cast<FileId>(f));
    if (::stat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) {
        ThrowUnreadable(Fill(Tr("The Wine prefix %s has no registry file %s."), {prefix, path}));
      }
      continue;  // reported when it is read
    }
    if (!S_ISREG(st.st_mode)) ThrowUnreadable(NotARegularFile(path));
  }
  // Wine's own refusal, before its look for a server.
  if (!options.only_reading) CheckOwnedByYou(prefix, options.ops ? *options.ops : posix::FileOps::Default());
  if (!options.load_while_served) {
    CheckNoServer(prefix, options.server_tmp_root,
                  options.server_ops ? *options.server_ops : posix::FileOps::Default());
  }

  // user.reg's second line names the user's branch, and so HKEY_CURRENT_USER.
  std::u16string sid(kDefaultUserSid);
  {
    const std::string path = prefix + "/" + FileName(kUser);
    posix::SourceFile user;
    posix::FileIdentity identity;
    if (!user.Open(path, &identity)) ThrowNotRead(path);
    // Its first two lines, read until their ends.
    std::string head;
    std::ptrdiff_t lines = 0;
    for (std::size_t got = 1; got > 0 && lines < 2;) {
      const std::size_t had = head.size();
      head.resize(had + 4096);
      if (!user.Read(posix::FileOps::Default(), head.data() + had, 4096, &got)) ThrowNotRead(path);
      head.resize(had + got);
      lines += std::count(head.begin() + static_cast<std::ptrdiff_t>(had), head.end(), '\n');
    }
    const std::size_t nl = head.find('\n');
    if (nl != std::string::npos) {
      std::string two_lines(head.substr(0, head.find('\n', nl + 1)));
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
        const std::string_view line = std::string_view(head).substr(nl + 1, head.find('\n', nl + 1) - nl - 1);
        throw FormatError(path, 2, static_cast<int>(line.rfind('\\')) + 2,
                          Tr("names the branch REGISTRY\\User\\.Default, which is userdef.reg's"));
      }
    }
  }
  std::unique_ptr<WinePrefixStore> store(new WinePrefixStore(prefix, std::move(options), sid));
  for (int f = 0; f < kFileCount; ++f) {
    const std::u16string branch = store->Load(static_cast<FileId>(f));
    // The file read whole is the one whose second line was read first.
    if (f == kUser && SidFromBranch(branch) != sid) {
      errno = ESTALE;
      ThrowNotRead(store->FilePath(kUser));
    }
  }
  return store;
}

WinePrefixStore::WinePrefixStore(std::string prefix, Options options, std::u16string user_sid)
    : TreeStore(user_sid, &posix::LargePageMemory::Instance()),
      prefix_(std::move(prefix)),
      options_(std::move(options)) {
  if (options_.ops == nullptr) options_.ops = &posix::FileOps::Default();
  files_[kSystem].branch = &Ensure(u"\\REGISTRY\\Machine");
  files_[kUser].branch = &Ensure(u"\\REGISTRY\\User\\" + user_sid);
  files_[kUserDefault].branch = &Ensure(u"\\REGISTRY\\User\\.Default");
}

WinePrefixStore::Rereader::Rereader(const File& file, posix::FileOps& ops, Window& window, std::size_t size,
                                    bool writing)
    : file_(file),
      ops_(ops),
      window_blocks_(std::max<std::size_t>(1, size / kDigestBlock)),
      writing_(writing),
      window_(window),
      checked_(file.blocks.size(), false) {}

WinePrefixStore::Rereader::~Rereader() {
  if (window_.holder == this) window_.holder = nullptr;
}

void WinePrefixStore::Rereader::Fail() const { ThrowNotReadAgain(file_.path, writing_); }

void WinePrefixStore::Rereader::ReadBlocks(std::size_t first, std::size_t end) {
  const std::uint64_t from = std::uint64_t{first} * kDigestBlock;
  const std::uint64_t to = std::min<std::uint64_t>(std::uint64_t{end} * kDigestBlock, file_.loaded_size);
  posix::ReadBuffer& buffer = window_.buffer;
  window_.holder = nullptr;
  buffer.Resize(static_cast<std::size_t>(to - from));
  if (!file_.source.ReadAt(ops_, buffer.data(), buffer.size(), from)) Fail();
  for (std::size_t block = first; block < end; ++block) {
    const std::string_view bytes = buffer.view().substr((block - first) * kDigestBlock, kDigestBlock);
    if (posix::HashOf(bytes) != file_.blocks[block]) {
      errno = ESTALE;
      Fail();
    }
    checked_[block] = true;
  }
  window_.holder = this;
  first_ = first;
}

std::string_view WinePrefixStore::Rereader::Get(std::uint64_t offset, std::size_t size) {
  if (offset + size > file_.loaded_size) {
    errno = ESTALE;
    Fail();
  }
  const auto first = static_cast<std::size_t>(offset / kDigestBlock);
  const std::uint64_t window_end = std::uint64_t{first_} * kDigestBlock + window_.buffer.size();
  if (window_.holder != this || first < first_ || offset + size > window_end) {
    const auto end = static_cast<std::size_t>((offset + size + kDigestBlock - 1) / kDigestBlock);
    ReadBlocks(first, std::max(end, std::min(first + window_blocks_, file_.blocks.size())));
  }
  return window_.buffer.view().substr(
      static_cast<std::size_t>(offset - std::uint64_t{first_} * kDigestBlock), size);
}

void WinePrefixStore::Rereader::CheckRest() {
  for (std::size_t block = 0; block < checked_.size();) {
    if (checked_[block]) {
      ++block;
      continue;
    }
    std::size_t end = block + 1;
    while (end < checked_.size() && end - block < window_blocks_ && !checked_[end]) ++end;
    ReadBlocks(block, end);
    block = end;
  }
}

bool WinePrefixStore::SectionValues::MayHold(const RegNode& key, std::u16string_view name) const {
  const std::uint32_t bits = ValueNameBits(name);
  return bits == 0 || (key.value_name_filter & bits) == bits;
}

std::vector<RegValue> WinePrefixStore::SectionValues::DecodeValues(const RegNode& key) const {
  if (!reader) reader = std::make_unique<Rereader>(*file, *ops, *window, kValuesWindow, false);
  Section section;
  ParseSection(reader->Get(key.source_offset, key.source_size), file->path, section);
  return ToRegValues(section.values);
}

std::u16string WinePrefixStore::Load(FileId id) {
  File& file = files_[id];
  const std::string path = FilePath(id);
  posix::FileOps& ops = *options_.ops;
  posix::FileIdentity opened;
  if (!file.source.Open(path, &opened)) ThrowNotRead(path);
  file.path = path;
  file.values.file = &file;
  file.values.ops = &ops;
  file.values.window = &window_;
  TreeLoader loader(*file.branch, path, file.values, file.source, ops);
  const auto size = static_cast<std::uint64_t>(opened.size);
  std::u16string branch;
  try {
    // The file a run of whole sections at a time: what follows the last one is kept for the
    // next run, and the window grows while it holds no place where a run may end.
    window_.holder = nullptr;
    posix::ReadBuffer& window = window_.buffer;
    window.Resize(static_cast<std::size_t>(std::min<std::uint64_t>(size, options_.window)));
    std::uint64_t start = 0;  // where in the file the window begins
    std::size_t filled = 0;
    int line = 1;
    // The digests of the blocks, as the bytes come in.
    posix::ContentHash block;
    std::size_t in_block = 0;
    auto digest = [&file, &block, &in_block](std::string_view bytes) {
      while (!bytes.empty()) {
        const std::size_t take = std::min(kDigestBlock - in_block, bytes.size());
        block.Add(bytes.substr(0, take));
        bytes.remove_prefix(take);
        in_block += take;
        if (in_block == kDigestBlock) {
          file.blocks.push_back(block.Value());
          block = posix::ContentHash();
          in_block = 0;
        }
      }
    };
    for (;;) {
      if (filled == window.size() && start + filled < size) window.Resize(window.size() * 2);
      const std::size_t want =
          static_cast<std::size_t>(std::min<std::uint64_t>(window.size() - filled, size - start - filled));
      std::size_t got = 0;
      if (!file.source.Read(ops, window.data() + filled, want, &got)) ThrowNotRead(path);
      if (got < want) {
        errno = ESTALE;  // shorter than when it was opened
        ThrowNotRead(path);
      }
      digest(std::string_view(window.data() + filled, got));
      filled += got;
      const bool last = start + filled == size;
      const std::string_view text(window.data(), filled);
      const std::size_t end = last ? filled : RunEnd(text);
      if (end == std::string_view::npos) continue;
      loader.StartRun(window.data(), start);
      int trailer_line = 0;
      const FileInfo info = ParseRun(text.substr(0, end), line, path, loader, Values::kChecked, &trailer_line);
      if (line == 1) {
        file.preamble = std::string(info.preamble);
        branch = info.branch;
      }
      if (last) {
        file.trailer = std::string(info.trailer);
        if (in_block > 0) file.blocks.push_back(block.Value());
        break;
      }
      const auto next = static_cast<std::size_t>(info.trailer.data() - window.data());
      std::memmove(window.data(), window.data() + next, filled - next);
      filled -= next;
      start += next;
      line = trailer_line;
    }
  } catch (const Exception&) {
    // A file that changed while it was read is reported as such, whatever it broke meanwhile.
    posix::FileIdentity now;
    if (file.source.Stat(&now) && !now.SameContentAs(opened)) {
      errno = ESTALE;
      ThrowNotRead(path);
    }
    throw;
  }
  if (!file.source.EndsAsOpened(ops, opened, &file.identity)) ThrowNotRead(path);
  file.loaded_size = size;
  file.as_loaded = true;
  file.read_only = !posix::MayReplace(ops, path, file.identity);
  return branch;
}

std::optional<WinePrefixStore::FileId> WinePrefixStore::FileHolding(std::u16string_view path) const {
  for (int f = 0; f < kFileCount; ++f) {
    const std::u16string branch = files_[f].branch->Path();
    if (path.size() >= branch.size() && CompareRegNames(path.substr(0, branch.size()), branch) == 0 &&
        (path.size() == branch.size() || path[branch.size()] == u'\\')) {
      return static_cast<FileId>(f);
    }
  }
  return std::nullopt;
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
  key.changed = true;
  key.last_write = FiletimeNow();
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
  Rereader source(file, *options_.ops, window_, options_.window, true);
  auto end_line = [&out] {
    if (!out.empty() && out.back() != '\n') out.push_back('\n');
  };
  out += file.preamble;
  const std::uint64_t now = FiletimeNow();
  ForEachKey(*file.branch, [&](RegNode& key, const std::vector<std::u16string_view>& path) {
    const bool raw = !key.changed && key.source_size != 0;
    if (raw || NeedsSection(key)) {
      end_line();
      if (raw) {
        out.append(source.Get(key.source_offset, key.source_size));
      } else {
        AppendSectionHead(out, {&path, key.last_write ? key.last_write : now,
                                key.class_name.get(), key.is_link});
        for (const RegValue& v : key.Values()) AppendValue(out, v.name(), v.type(), v.data());
      }
    }
    if (renewed && key.changed) renewed->push_back(&key);
    if (out.size() >= kWriteChunk) {
      flush(out);
      out.clear();
    }
  });
  if (!file.trailer.empty()) {
    end_line();
    out += file.trailer;
  }
  // The file as loaded has been read in order, but for the blocks that held nothing to copy:
  // whether it is still that file is known once they are read too.
  if (file.as_loaded) source.CheckRest();
}

void WinePrefixStore::CheckStillAsRead(FileId id) const {
  // The file as loaded was read whole while the new file was written, and was still the file
  // loaded then: the same identity says it still is. A file written since is read again for the
  // digest of what was written.
  posix::FileIdentity now;
  bool read = false;
  bool same = true;
  if (files_[id].as_loaded) {
    read = posix::StatFile(FilePath(id), &now);
  } else {
    std::uint64_t hash = 0;
    read = posix::HashFile(FilePath(id), &hash, &now);
    same = hash == files_[id].hash;
  }
  if (!read) ThrowNotReadAgain(FilePath(id), true);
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
  posix::RemoveDeadTemporaries(*options_.ops, prefix_ + "/wineserver");
  for (int f = 0; f < kFileCount; ++f) {
    if (char* real = ::realpath(FilePath(static_cast<FileId>(f)).c_str(), nullptr)) {
      posix::RemoveDeadTemporaries(*options_.ops, real);
      std::free(real);
    }
  }
}

WinePrefixStore::NewFile WinePrefixStore::StartNewFile(FileId f) const {
  // A file that plainly changed is refused before anything is written.
  posix::FileIdentity now;
  if (!posix::StatFile(FilePath(f), &now)) ThrowNotReadAgain(FilePath(f), true);
  if (!now.SameContentAs(files_[f].identity)) ThrowUnwritten(ChangedSinceRead(FilePath(f)));
  if (now.nlink > 1) {
    ThrowUnwritten(Fill(Tr("%s has several hard links, and replacing it would separate them. Nothing was "
                           "written."),
                        {FilePath(f)}));
  }
  // Made read-only since it was loaded (a flag or its folder's permissions, which the file's
  // identity does not show).
  if (!posix::MayReplace(*options_.ops, FilePath(f), files_[f].identity)) ThrowReadOnly(FilePath(f));
  NewFile file;
  file.replacement = std::make_unique<posix::Replacement>(*options_.ops, FilePath(f), files_[f].identity);
  return file;
}

void WinePrefixStore::WriteNewFile(FileId f, NewFile& file) const {
  // The text of a key that did not change is copied from the file as loaded, each section checked
  // against its digest as it is copied, and the whole file against its own once it has been read;
  // whether the file on disk is still that file is checked again just before the new file takes
  // its place.
  posix::ContentHash hash;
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
}

void WinePrefixStore::Install(FileId f, NewFile& written) {
  written.replacement->Install();
  // A key written anew has its values decoded and no text in the file as loaded: the next write
  // makes the same text again from the tree. A key copied as it was keeps its text there.
  for (RegNode* key : written.renewed) {
    key->source_size = 0;
    key->changed = false;
  }
  File& file = files_[f];
  file.changed = false;
  file.as_loaded = false;
  file.hash = written.hash;
  posix::StatFile(FilePath(f), &file.identity);
}

void WinePrefixStore::Commit() {
  const std::vector<FileId> changed = ChangedFiles();
  if (changed.empty()) return;
  // Nothing is written in another user's prefix, nor while a server runs.
  CheckOwnedByYou(prefix_, *options_.ops);
  for (FileId f : changed) {
    if (files_[f].read_only) ThrowReadOnly(FilePath(f));
  }
  posix::FileOps& server_ops = options_.server_ops ? *options_.server_ops : posix::FileOps::Default();
  CheckNoServer(prefix_, options_.server_tmp_root, server_ops);
  RemoveLeftovers();
  // Every new file complete before any is put in place. Each is created before the wineserver
  // file is, whose flush to disk, meanwhile, holds the folder for a moment.
  std::vector<NewFile> written;
  for (FileId f : changed) written.push_back(StartNewFile(f));
  ServerLock::Pending pending = ServerLock::Prepare(prefix_, options_.server_tmp_root, server_ops);
  for (std::size_t i = 0; i < changed.size(); ++i) WriteNewFile(changed[i], written[i]);
  // The lock is taken once the new files are complete: from then until they are in place no
  // server can start, and one that started while they were written is found now.
  const ServerLock lock = pending.Acquire();
  // Another writer may have replaced or rewritten a file meanwhile: the new files would undo
  // its work unseen. Checked once more after all are complete, just before the first rename.
  for (FileId f : changed) CheckStillAsRead(f);
  for (std::size_t i = 0; i < changed.size(); ++i) {
    try {
      Install(changed[i], written[i]);
    } catch (const Exception& e) {
      if (i == 0) throw;
      // Each file is whole, but the prefix now holds some of the changes: say which.
      const std::vector<FileId> saved(changed.begin(), changed.begin() + static_cast<std::ptrdiff_t>(i));
      const std::vector<FileId> left(changed.begin() + static_cast<std::ptrdiff_t>(i), changed.end());
      const std::string which =
          Fill(TrN("%s was saved; ", "%s were saved; ", saved.size()), {Names(saved)}) +
          Fill(TrN("%s was left as it was: ", "%s were left as they were: ", left.size()), {Names(left)});
      throw Exception(ErrorKind::kFileCreate, Utf8ToCp932(which) + e.what());
    }
  }
}

}  // namespace tidra::wine
