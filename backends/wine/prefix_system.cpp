/*
 * Answers Windows system and file calls for a Wine prefix from the Linux side. The Windows version
 * and folder come from the prefix's registry and are read again at each call. File calls turn the
 * Windows path into a host path and pass it to the host's file system; a path with no host
 * counterpart fails there. Programs are started through the wine found on PATH, with WINEPREFIX
 * set to this prefix, and are not waited for.
 */
#include "backends/wine/prefix_system.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

#include "core/registry/store.h"
#include "core/text/command_line.h"
#include "core/text/compare.h"
#include "core/text/cp932.h"

namespace tidra {

namespace {

constexpr KeyHandle kHkeyCurrentUser = RootKeyValue(RegKey::HKEY_CURRENT_USER);
constexpr KeyHandle kHkeyLocalMachine = RootKeyValue(RegKey::HKEY_LOCAL_MACHINE);
constexpr std::string_view kNtVersionKey = "Software\\Microsoft\\Windows NT\\CurrentVersion";
// Read only when the NT key above gives no usable version.
constexpr std::string_view k9xVersionKey = "Software\\Microsoft\\Windows\\CurrentVersion";

// The table's rows fill these members by position, so their order matters. In the winme, win98 and
// win95 rows build also carries the version in its high bytes: 0x045A0BB8 is 4, 90 and 3000.
struct WineVersion {
  std::string_view name;
  std::uint32_t major, minor, build, platform;
  std::string_view csd;
};

// Wine's version table: what GetVersionExA reports for each name winecfg offers.
constexpr std::array<WineVersion, 18> kWineVersions = {{
    {"win11", 10, 0, 22000, kVerPlatformWin32Nt, ""},
    {"win10", 10, 0, 19043, kVerPlatformWin32Nt, ""},
    {"win81", 6, 3, 9600, kVerPlatformWin32Nt, ""},
    {"win8", 6, 2, 9200, kVerPlatformWin32Nt, ""},
    {"win2008r2", 6, 1, 7601, kVerPlatformWin32Nt, "Service Pack 1"},
    {"win7", 6, 1, 7601, kVerPlatformWin32Nt, "Service Pack 1"},
    {"win2008", 6, 0, 6002, kVerPlatformWin32Nt, "Service Pack 2"},
    {"vista", 6, 0, 6002, kVerPlatformWin32Nt, "Service Pack 2"},
    {"win2003", 5, 2, 3790, kVerPlatformWin32Nt, "Service Pack 2"},
    {"winxp64", 5, 2, 3790, kVerPlatformWin32Nt, "Service Pack 2"},
    {"winxp", 5, 1, 2600, kVerPlatformWin32Nt, "Service Pack 3"},
    {"win2k", 5, 0, 2195, kVerPlatformWin32Nt, "Service Pack 4"},
    {"nt40", 4, 0, 1381, kVerPlatformWin32Nt, "Service Pack 6a"},
    {"nt351", 3, 51, 1057, kVerPlatformWin32Nt, "Service Pack 5"},
    {"winme", 4, 90, 0x045A0BB8, kVerPlatformWin32Windows, " "},
    {"win98", 4, 10, 0x040A08AE, kVerPlatformWin32Windows, " A "},
    {"win95", 4, 0, 0x040003B6, kVerPlatformWin32Windows, ""},
    {"win31", 3, 10, 0, kVerPlatformWin32s, "Win32s 1.3"},
}};

void Fill(OsVersionInfoA& info, std::uint32_t major, std::uint32_t minor, std::uint32_t build,
          std::uint32_t platform, std::string_view csd) {
  info.dwMajorVersion = major;
  info.dwMinorVersion = minor;
  info.dwBuildNumber = build;
  info.dwPlatformId = platform;
  // Zeroing the array first and copying at most its size less one keeps the text terminated,
  // however long csd is.
  std::memset(info.szCSDVersion, 0, sizeof info.szCSDVersion);
  std::memcpy(info.szCSDVersion, csd.data(), std::min(csd.size(), sizeof info.szCSDVersion - 1));
}

// A value of the key, or nullopt. Strings lose their terminating zero.
std::optional<std::string> ReadValue(RegistryStore& store, KeyHandle root, std::string_view key,
                                     std::string_view name, std::uint32_t* type_out = nullptr) {
  KeyHandle handle = 0;
  if (store.OpenKey(root, key, reg::kKeyRead, &handle) != reg::kSuccess) return std::nullopt;
  std::uint32_t type = 0;
  std::string data;
  RegStatus status = store.QueryValue(handle, name, &type, &data);
  // Closed before the status is looked at, so a failed query does not leak the handle.
  store.CloseKey(handle);
  if (status != reg::kSuccess) return std::nullopt;
  // Only string types are cut at their first zero; a DWORD's bytes may well be zero and must all
  // stay.
  if (type == reg::kRegSz || type == reg::kRegExpandSz) {
    if (auto zero = data.find('\0'); zero != std::string::npos) data.resize(zero);
  }
  if (type_out) *type_out = type;
  return data;
}

// A value of another type or length counts as missing.
std::optional<std::uint32_t> ReadDword(RegistryStore& store, KeyHandle root, std::string_view key,
                                       std::string_view name) {
  std::uint32_t type = 0;
  auto data = ReadValue(store, root, key, name, &type);
  if (!data || type != reg::kRegDword || data->size() != 4) return std::nullopt;
  const auto* b = reinterpret_cast<const unsigned char*>(data->data());
  // The bytes are stored lowest first: 0A 00 00 00 gives 10. The top byte is cast before the
  // shift, since shifting it as an int could reach the sign bit.
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

// "6.1" or "4.10.2222": the numbers before each dot, as many as there are.
std::vector<std::uint32_t> ParseDotted(std::string_view text) {
  // "4.10.2222" gives {4, 10, 2222} and "10." gives {10}. A dot without a digit before it, or any
  // other character, voids the whole text: "6..1" and "6.1a" give an empty list, as does an empty
  // text.
  std::vector<std::uint32_t> numbers;
  std::uint32_t n = 0;
  bool any = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      n = n * 10 + static_cast<std::uint32_t>(c - '0');
      any = true;
    } else if (c == '.' && any) {
      numbers.push_back(n);
      n = 0;
      any = false;
    } else {
      return {};
    }
  }
  if (any) numbers.push_back(n);
  return numbers;
}

// Tries the NT key, then the 9x key, and leaves info untouched when neither gives at least a major
// and a minor number.
bool VersionFromRegistry(RegistryStore& store, OsVersionInfoA& info) {
  auto major = ReadDword(store, kHkeyLocalMachine, kNtVersionKey, "CurrentMajorVersionNumber");
  auto minor = ReadDword(store, kHkeyLocalMachine, kNtVersionKey, "CurrentMinorVersionNumber");
  std::vector<std::uint32_t> nt;
  // Both numbers are needed, and they go before the text: Windows 10 still has "6.3" in
  // CurrentVersion.
  if (major && minor) {
    nt = {*major, *minor};
  } else if (auto text = ReadValue(store, kHkeyLocalMachine, kNtVersionKey, "CurrentVersion")) {
    nt = ParseDotted(*text);
  }
  if (nt.size() >= 2) {
    std::uint32_t build = 0;
    if (auto b = ReadValue(store, kHkeyLocalMachine, kNtVersionKey, "CurrentBuildNumber")) {
      auto parsed = ParseDotted(*b);
      // Only a single plain number is taken, such as "7601"; a missing or dotted text leaves the
      // build 0.
      if (parsed.size() == 1) build = parsed[0];
    }
    auto csd = ReadValue(store, kHkeyLocalMachine, kNtVersionKey, "CSDVersion");
    // The conditional makes a std::string that lives until Fill returns, so the view of it stays
    // valid during the call.
    Fill(info, nt[0], nt[1], build, kVerPlatformWin32Nt, csd ? *csd : "");
    return true;
  }
  if (auto text = ReadValue(store, kHkeyLocalMachine, k9xVersionKey, "VersionNumber")) {
    auto v = ParseDotted(*text);
    if (v.size() >= 2) {
      std::uint32_t build = v.size() >= 3 ? v[2] : 0;
      // The 9x build number has the version in its high bytes: "4.10.2222" gives 0x04000000 |
      // 0x000A0000 | 0x08AE = 0x040A08AE, the same as the win98 row.
      Fill(info, v[0], v[1], (v[0] << 24) | (v[1] << 16) | (build & 0xFFFF),
           kVerPlatformWin32Windows, "");
      return true;
    }
  }
  return false;
}

// The executable file of that name in the first folder of PATH that has one; empty when none.
std::string FindExecutable(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "";
  while (!folders.empty()) {
    const std::size_t colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    // The last folder has no colon after it. Without the npos case, npos + 1 would wrap to 0,
    // nothing would be removed and the loop would not end.
    folders.remove_prefix(colon == std::string_view::npos ? folders.size() : colon + 1);
    // An empty entry is skipped, though a shell would take it as the current folder.
    if (folder.empty()) continue;
    std::error_code ec;
    // Made absolute, so that a relative folder in PATH still gives a full path.
    const std::filesystem::path candidate =
        std::filesystem::absolute(std::filesystem::path(folder) / program, ec);
    struct stat st {};
    // The regular file test is needed because folders usually have the execute bit too.
    if (!ec && ::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return candidate.lexically_normal().string();
    }
  }
  return {};
}

bool WineInstalled(const std::string& program) { return !FindExecutable(program).empty(); }

// Starts the program found on PATH with the arguments, with WINEPREFIX set to the prefix and its
// output going nowhere, and does not wait for it; a thread of its own collects it when it ends.
bool StartDetachedWithPrefix(const std::string& program, const std::vector<std::string>& args,
                             const std::string& prefix) {
  const std::string executable = FindExecutable(program);
  if (executable.empty()) return false;
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    // An inherited WINEPREFIX is dropped; with two entries of that name, which one counts would
    // depend on the reader.
    if (!std::string_view(*entry).starts_with("WINEPREFIX=")) env.emplace_back(*entry);
  }
  env.push_back("WINEPREFIX=" + prefix);
  std::vector<std::string> argv_text = {executable};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  // Builds the null-terminated pointer list that posix_spawn takes. The pointers lead into the
  // caller's strings, so argv_text and env must not change or go away before the spawn.
  const auto pointers = [](std::vector<std::string>& texts) {
    std::vector<char*> list;
    for (std::string& text : texts) list.push_back(text.data());
    list.push_back(nullptr);
    return list;
  };
  std::vector<char*> argv = pointers(argv_text);
  std::vector<char*> envp = pointers(env);

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  // Only output and error are redirected; standard input is inherited.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // Returns the error number itself rather than setting errno.
  const int failed =
      posix_spawn(&pid, executable.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return false;
  // Without a wait the ended child would stay a zombie for as long as this process runs. The pid
  // is captured by value, as this function returns before the thread is done.
  std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
  return true;
}

}  // namespace

// Letter case is ignored, so "Win7" gives 6.1, build 7601, "Service Pack 1". An unknown name
// leaves info untouched, which lets the caller try something else.
bool WineVersionByName(std::string_view name, OsVersionInfoA& info) {
  for (const WineVersion& v : kWineVersions) {
    if (SameTextIgnoreCase(name, v.name)) {
      Fill(info, v.major, v.minor, v.build, v.platform, v.csd);
      return true;
    }
  }
  return false;
}

PrefixSystem::PrefixSystem(const WinePrefix& prefix, RegistryStore& registry,
                           std::string host_executable)
    : prefix_(prefix), registry_(registry), host_executable_(std::move(host_executable)) {}

// The version name set for Wine goes first, then the version in the registry, then Windows 7. A
// missing or unknown name falls through to the next step, so info is filled in every case and the
// result is always true.
bool PrefixSystem::GetVersionExA(OsVersionInfoA& info) {
  if (auto name = ReadValue(registry_, kHkeyCurrentUser, "Software\\Wine", "Version")) {
    if (WineVersionByName(*name, info)) return true;
  }
  if (VersionFromRegistry(registry_, info)) return true;
  WineVersionByName("win7", info);
  return true;
}

// SystemRoot is given back as stored; a missing or empty value gives the usual folder.
std::string PrefixSystem::Path() {
  auto root = ReadValue(registry_, kHkeyLocalMachine, kNtVersionKey, "SystemRoot");
  if (root && !root->empty()) return *root;
  return "C:\\windows";
}

std::string PrefixSystem::ModuleFileName() { return prefix_.ToWindowsPath(host_executable_); }

// True means that wine was started, not that the program ran well: its exit code is not looked at.
// The program must map to an existing regular file in the prefix.
bool PrefixSystem::StartHidden(const std::string& command_line) {
  std::vector<std::string> args = SplitCommandLine(command_line);
  if (args.empty() || !WineInstalled("wine")) return false;
  std::string program = args[0];
  std::size_t name_start = FindLastByte(program, '\\');
  name_start = name_start == std::string::npos ? 0 : name_start + 1;
  // Only the last part of the path is searched for a dot: "C:\my.app\run" becomes
  // "C:\my.app\run.exe". A byte search is enough, as "." cannot be the second byte of a CP932
  // character.
  if (program.find('.', name_start) == std::string::npos) program += ".exe";
  auto host = prefix_.ToHostPath(program);
  if (!host) return false;
  std::error_code ec;
  // With ec the check does not throw; an error counts as no file.
  if (!std::filesystem::is_regular_file(*host, ec)) return false;
  // Wine is given the Windows path, not the host path, which serves only for the check above. The
  // texts go from CP932 to UTF-8 for the Linux command line.
  std::vector<std::string> wine_args = {Cp932ToUtf8(program)};
  for (std::size_t i = 1; i < args.size(); ++i) wine_args.push_back(Cp932ToUtf8(args[i]));
  return StartDetachedWithPrefix("wine", wine_args, prefix_.Dir());
}

// Best effort: with no wineboot on PATH nothing happens, and the caller is not told.
void PrefixSystem::RequestRestart() {
  if (!WineInstalled("wineboot")) return;
  StartDetachedWithPrefix("wineboot", {"--restart"}, prefix_.Dir());
}

PrefixFileSystem::PrefixFileSystem(const WinePrefix& prefix, FileSystem& host)
    : prefix_(prefix), host_(host) {}

bool PrefixFileSystem::FileExists(const std::string& path) {
  auto host = prefix_.ToHostPath(path);
  return host && host_.FileExists(*host);
}

// When the path has no host path, the host is not asked and data stays as it was.
bool PrefixFileSystem::ReadFile(const std::string& path, std::string* data) {
  auto host = prefix_.ToHostPath(path);
  return host && host_.ReadFile(*host, data);
}

bool PrefixFileSystem::WriteFileAtomically(const std::string& path, std::string_view data) {
  auto host = prefix_.ToHostPath(path);
  return host && host_.WriteFileAtomically(*host, data);
}

bool PrefixFileSystem::RemoveFile(const std::string& path) {
  auto host = prefix_.ToHostPath(path);
  return host && host_.RemoveFile(*host);
}

// Keeps only the first argument after the program's name, turned from UTF-8 into CP932; without
// one, first_ keeps its initial value.
ArgvArguments::ArgvArguments(int argc, char** argv) {
  if (argc > 1 && argv[1]) first_ = Utf8ToCp932(argv[1]);
}

}  // namespace tidra
