#pragma once
// The Wine server of a prefix. While a server runs it owns the registry: it loaded the files when
// it started and overwrites them when it saves, so Tidra must not write them meanwhile.
//
// A server for a prefix lives in the directory server-<st_dev hex>-<st_ino hex> of the prefix
// folder, under <tmp>/.wine-<uid>/ (upstream Wine) or under <tmp>/<name>/ where <name> is the
// content of the prefix's file "wineserver" (Debian's Wine, which writes that file with a new
// folder <tmp>/wine-XXXXXX when it finds none of mode 0400). In it, "lock" carries an fcntl write
// lock on byte 0 for the server's whole life: that lock alone says whether a server runs ("socket"
// stays behind when a server is killed).

#include <memory>
#include <string>
#include <vector>

#include "core/text/exception.h"
#include "platform/posix/file_ops.h"

namespace tidra::wine {

// A server serves the prefix (kind kServerRunning); the message names the prefix and says how to
// stop the server.
class ServerRunning : public Exception {
 public:
  explicit ServerRunning(const std::string& prefix, long pid = 0);

 protected:
  ServerRunning(ErrorKind kind, const std::string& utf8_message);
};

// Another Tidra holds the server lock while it writes the prefix's registry (kind kBusy); the
// message names it.
class TidraRunning : public ServerRunning {
 public:
  TidraRunning(const std::string& prefix, long pid);
};

// Whether the error says that the prefix is served, by Wine or by another Tidra: its files can
// then be read, but not written.
inline bool IsPrefixServed(const Exception& e) {
  return e.kind() == ErrorKind::kServerRunning || e.kind() == ErrorKind::kBusy;
}

// The server directories that may belong to the prefix, the one a server would use first.
// Throws Exception when the prefix cannot be examined.
std::vector<std::string> ServerDirectories(const std::string& prefix,
                                           const std::string& tmp_root = "/tmp",
                                           posix::FileOps& ops = posix::FileOps::Default());

// Wine serves a prefix only to the user who owns its folder ("'DIR' is not owned by you"): what
// anyone else wrote there or in /tmp for its server would belong to them, and the owner's next
// Wine would fail on it. Throws Exception saying so unless the folder's owner (ops.Stat) is the
// effective user. Creates nothing.
void CheckOwnedByYou(const std::string& prefix, posix::FileOps& ops = posix::FileOps::Default());

// Throws ServerRunning when a server serves the prefix (TidraRunning when another Tidra holds the
// lock). Creates nothing.
void CheckNoServer(const std::string& prefix, const std::string& tmp_root = "/tmp",
                   posix::FileOps& ops = posix::FileOps::Default());

// Every file system call below goes through ops (FileOps::Default(), or a test's double).
//
// Holds the server lock of the prefix in both places, so that no server can start while Tidra
// writes (Wine then refuses with "a wine server seems to be running"). Creates the prefix's
// wineserver file, the server directories and the lock files as Wine does when they are missing.
// The lock goes with the object.
class ServerLock {
 public:
  // Throws ServerRunning when a server serves the prefix (TidraRunning when another Tidra writes
  // it), Exception when the lock cannot be taken for another reason.
  static ServerLock Acquire(const std::string& prefix, const std::string& tmp_root = "/tmp",
                            posix::FileOps& ops = posix::FileOps::Default());

  // Acquire in two halves, for a caller with other work to do meanwhile. Prepare() checks that no
  // server serves the prefix and, when the prefix has no wineserver file that Debian's Wine keeps,
  // writes the one Wine would write under another name and has it flushed to disk meanwhile;
  // Acquire() puts that file in place and takes the lock. Dropped before, a Pending takes its file
  // and folder away again.
  class Pending {
   public:
    Pending(Pending&&) noexcept;
    Pending& operator=(Pending&&) noexcept;
    ~Pending();
    // Throws as ServerLock::Acquire does, a server having started meanwhile included.
    ServerLock Acquire();

   private:
    friend class ServerLock;
    struct Draft;
    Pending(std::string prefix, std::string tmp_root, posix::FileOps& ops);
    std::string prefix_;
    std::string tmp_root_;
    posix::FileOps* ops_;
    std::unique_ptr<Draft> draft_;  // the wineserver file in the making, if one is needed
  };
  static Pending Prepare(const std::string& prefix, const std::string& tmp_root = "/tmp",
                         posix::FileOps& ops = posix::FileOps::Default());

  ServerLock(ServerLock&& other) noexcept;
  ServerLock& operator=(ServerLock&& other) noexcept;
  ServerLock(const ServerLock&) = delete;
  ServerLock& operator=(const ServerLock&) = delete;
  ~ServerLock();

 private:
  explicit ServerLock(posix::FileOps& ops) : ops_(&ops) {}
  void Release();
  posix::FileOps* ops_;
  std::vector<int> fds_;
};

}  // namespace tidra::wine
