#include "backends/wine/backup_folder.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "core/platform/backup_folder.h"
#include "core/text/cp932.h"
#include "core/text/exception.h"
#include "platform/posix/posix_file_system.h"
#include "platform/posix/user_folders.h"

namespace tidra {
namespace {

// Enough for any number of runs in one second; past it something else is wrong.
constexpr int kMostClashes = 1000;

// Says why, from errno as the failed call left it.
[[noreturn]] void CannotCreate(const std::string& path) {
  const int error = errno;
  BackupFailure why = BackupFailure::kOther;
  if (error == ENOSPC || error == EDQUOT) why = BackupFailure::kFull;
  if (error == EROFS || error == EACCES || error == EPERM) why = BackupFailure::kReadOnly;
  if (error == ENOTDIR || error == EEXIST) why = BackupFailure::kNotAFolder;
  throw EFCreateError(Utf8ToCp932(BackupNotSaved(path, why, std::strerror(error))));
}

}  // namespace

PrefixBackupFolder::PrefixBackupFolder(std::string prefix, std::string folder,
                                       std::function<std::time_t()> now)
    : prefix_(std::move(prefix)), folder_(std::move(folder)), now_(std::move(now)) {}

std::string PrefixBackupFolder::DefaultFolder() { return posix::UserBackupFolder(); }

std::string PrefixBackupFolder::Stem(const std::string& prefix, std::time_t when) {
  std::string name = prefix;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  name = name.substr(name.rfind('/') + 1);
  // ~/.wine gives "wine": a backup is no hidden file.
  while (!name.empty() && name.front() == '.') name.erase(0, 1);
  if (name.empty()) name = "prefix";
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "-%Y-%m-%d-%H%M%S", &local);
  return name + stamp;
}

std::string PrefixBackupFolder::SaveNew(std::string_view bytes) {
  const std::string stem = folder_ + Stem(name_.empty() ? prefix_ : name_, now_());
  errno = 0;
  if (!posix::MakeFolders(folder_.substr(0, folder_.size() - 1))) {
    if (errno == 0 || errno == EEXIST) errno = ENOTDIR;  // something other than a folder stands there
    CannotCreate(stem + ".reg");
  }
  for (int n = 1; n <= kMostClashes; ++n) {
    const std::string path = n == 1 ? stem + ".reg" : stem + "-" + std::to_string(n) + ".reg";
    if (posix::CreateNewFileAtomically(path, bytes)) return path;
    if (errno != EEXIST) CannotCreate(path);
  }
  CannotCreate(stem + ".reg");
}

}  // namespace tidra
