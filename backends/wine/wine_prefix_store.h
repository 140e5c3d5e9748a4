#pragma once
// WinePrefixStore: the registry of a Wine prefix, loaded from its three files into the tree and
// written back by Commit().
//
// - system.reg holds \REGISTRY\Machine, user.reg \REGISTRY\User\<sid> (the SID its second line
//   names), userdef.reg \REGISTRY\User\.Default.
// - Loss-free: a key that did not change is written back as the very text it was read from.
//   Every file is read through a window and checked whole, values too, when it is loaded; the
//   store keeps it open, with a digest of each of its blocks, and keeps of each key where its text
//   lies, not the text. A key's values are read from the file again when they are first used,
//   and the text of a key that did not change is copied from it when the file is written, the
//   whole file read again meanwhile: either fails, as for a file changed by another program,
//   when a block read again is no longer the one loaded;
//   a key whose values or subkeys changed gets a new timestamp and is written as Wine writes it;
//   sections appear or vanish as Wine's rule says (a key gets one when it has values, a class,
//   is a link, or has no subkeys). A file with no change is not written at all.
// - Commit() writes the changed files only: every file completely to a temporary file beside it
//   first, then, holding the Wine server's lock, each renamed over its file. A file that
//   a symbolic link names is replaced where it lies and the link stays. It refuses, writing
//   nothing, when a server runs for the prefix, when a file changed on disk since it was read
//   (run again to work on the new contents; checked again once the new files are complete, just
//   before they are put in place), when a file has several hard links (replacing it would
//   split them, and rewriting it in place, as Wine does, is not crash-safe), or when the prefix
//   folder is not the user's (CheckOwnedByYou: Wine refuses such a prefix). Should a rename fail
//   all the same once another has been made, the error names the files saved and those left as
//   they were.
// - A registry file that a rename cannot replace (MayReplace: its mode bits, its immutable or
//   append-only flag, its folder's permissions and flags) gives read access only: an open of one
//   of its keys asking for more fails with kAccessDenied. So do the keys that no file holds
//   (HKEY_USERS itself and anything below it outside the two user branches).

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/registry/tree_store.h"
#include "platform/posix/content_hash.h"
#include "platform/posix/file_ops.h"
#include "platform/posix/file_replacement.h"
#include "platform/posix/large_pages.h"
#include "platform/posix/read_buffer.h"
#include "platform/posix/source_file.h"

namespace tidra::wine {

struct PrefixStoreOptions {
  posix::FileOps* ops = nullptr;                // null: the real system calls
  // The server lock's calls (wine_server.h), apart from the files' so that a test fails either
  // kind in turn; null: the real system calls.
  posix::FileOps* server_ops = nullptr;
  std::string server_tmp_root = "/tmp";  // where Wine keeps its server directories
  // Loads also while a Wine server serves the prefix, for reading: the files may then be older
  // than what the server holds, and Commit() still refuses.
  bool load_while_served = false;
  // Opens the prefix to be read only (a dry run, an export): it may then be another user's, as
  // Wine's check is at the start of a server, which reading does not need. Commit() refuses
  // such a prefix all the same.
  bool only_reading = false;
  // Bytes of a file read at a time (a longer section is read whole): small enough to stay in the
  // processor's cache.
  std::size_t window = 256 << 10;
};

class WinePrefixStore : public TreeStore {
 public:
  enum FileId { kSystem = 0, kUser = 1, kUserDefault = 2 };
  static constexpr int kFileCount = 3;

  using Options = PrefixStoreOptions;

  // Loads the prefix. Throws tidra::Exception naming the path for a missing or unreadable prefix
  // or file, or a prefix the user does not own (unless options.only_reading), FormatError for a
  // file that is not in Wine's format, ServerRunning when a Wine server serves the prefix (unless
  // options.load_while_served).
  static std::unique_ptr<WinePrefixStore> Open(const std::string& prefix, Options options = {});

  void Commit() override;

  // The text Commit() writes for a file, whatever its state.
  std::string Serialize(FileId file) const;
  bool IsChanged(FileId file) const { return files_[file].changed; }
  bool IsReadOnly(FileId file) const { return files_[file].read_only; }
  std::string FilePath(FileId file) const;
  const std::string& prefix() const { return prefix_; }
  // The file that holds the key at path, as QueryKeyPathW names it; nullopt for a key no file
  // holds.
  std::optional<FileId> FileHolding(std::u16string_view path) const;

  static const char* FileName(FileId file);

 protected:
  void OnKeyChanged(RegNode& key) override;
  bool GrantsAccess(const RegNode& key, std::uint32_t access) const override;

 private:
  struct File;

  // The memory all reading of the files goes through, the load's and every reader's: its pages
  // are had once.
  struct Window {
    posix::ReadBuffer buffer;
    const void* holder = nullptr;  // the reader whose bytes it holds, if any
  };

  // The file as loaded, read again through a window of whole blocks, each checked against the
  // digest it had when it was loaded: what it gives is the text loaded, or it throws, as for a
  // file changed by another program.
  class Rereader {
   public:
    Rereader(const File& file, posix::FileOps& ops, Window& window, std::size_t size, bool writing);
    Rereader(const Rereader&) = delete;
    Rereader& operator=(const Rereader&) = delete;
    // Another reader made in its place must not take the window's bytes for its own.
    ~Rereader();
    // The bytes [offset, offset + size), valid until the next call.
    std::string_view Get(std::uint64_t offset, std::size_t size);
    // Reads the blocks not read yet: throws unless every block is still the one loaded.
    void CheckRest();

   private:
    // Reads blocks [first, end) into the window, checked.
    void ReadBlocks(std::size_t first, std::size_t end);
    [[noreturn]] void Fail() const;
    const File& file_;
    posix::FileOps& ops_;
    const std::size_t window_blocks_;
    const bool writing_;
    Window& window_;
    std::size_t first_ = 0;  // the first block in the window while it holds this reader's bytes
    std::vector<bool> checked_;
  };

  // Decodes a key's values from its section in the file as loaded.
  struct SectionValues : ValueSource {
    std::vector<RegValue> DecodeValues(const RegNode& key) const override;
    // From the filter of its section's value names that the key keeps.
    bool MayHold(const RegNode& key, std::u16string_view name) const override;
    const File* file = nullptr;
    posix::FileOps* ops = nullptr;
    Window* window = nullptr;
    mutable std::unique_ptr<Rereader> reader;  // made at the first use
  };

  struct File {
    std::string path;
    posix::FileIdentity identity;  // as read or last written
    bool as_loaded = true;  // whether the file is still the one loaded, not one written since
    std::uint64_t hash = 0;  // of its bytes as last written
    std::uint64_t loaded_size = 0;
    // The file as loaded, kept open: the text of every key that has not changed since. Read
    // again, it is checked block by block against the digests of its blocks as loaded.
    posix::SourceFile source;
    std::vector<std::uint64_t> blocks;
    SectionValues values;
    std::string preamble;
    std::string trailer;
    RegNode* branch = nullptr;
    bool changed = false;
    bool read_only = false;
  };

  // A file's replacement written in full and not yet in place, with the keys it wrote anew.
  struct NewFile {
    std::unique_ptr<posix::Replacement> replacement;
    std::uint64_t hash = 0;  // of its bytes
    std::vector<RegNode*> renewed;
  };

  WinePrefixStore(std::string prefix, Options options, std::u16string user_sid);
  // The steps of Commit.
  std::vector<FileId> ChangedFiles() const;
  void RemoveLeftovers() const;
  // Checks that the file can be replaced and creates its replacement; WriteNewFile writes it.
  NewFile StartNewFile(FileId file) const;
  void WriteNewFile(FileId file, NewFile& written) const;
  // Throws unless the file on disk is still the very bytes loaded or last written.
  void CheckStillAsRead(FileId file) const;
  void Install(FileId file, NewFile& written);
  // Reads the file into the tree; gives the branch its second line names.
  std::u16string Load(FileId id);
  int FileOf(const RegNode& key) const;
  // Writes the file's text into buffer, handing it to flush in pieces; notes the keys written
  // anew (or found to need no section) in renewed.
  template <typename Flush>
  void Write(FileId id, std::string& buffer, Flush flush, std::vector<RegNode*>* renewed) const;

  std::string prefix_;
  Options options_;
  std::array<File, kFileCount> files_;
  mutable Window window_;
};

}  // namespace tidra::wine
