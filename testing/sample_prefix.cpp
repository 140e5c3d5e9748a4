/*
 * Lays out a disposable Wine prefix, runs Wine on it or makes it look served, and decodes what a
 * run leaves behind. Wine commands are assembled as shell text, so paths, arguments and setting
 * values pass through Quote before Shell runs them and collects their output. Because the server
 * writes the registry files when it ends, call Wine::Finish between Wine::Run and reading those
 * files. SamplePrefix and FakeServer both derive the server directory from the prefix folder's
 * device and inode, so the folder must still exist then.
 */
#include "testing/sample_prefix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tidra::testsupport {
namespace fs = std::filesystem;

namespace {

// Nothing is special to the shell inside single quotes except the quote itself, which is closed,
// escaped and reopened: it's becomes 'it'\''s'.
std::string Quote(const std::string& arg) {
  std::string out = "'";
  for (char c : arg) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Returns the exit status, or -1 when the pipe cannot be opened or the shell did not exit
// normally. Output is appended, so earlier text in the string stays.
int Shell(const std::string& command, std::string* output) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  std::array<char, 4096> buffer;
  std::size_t n;
  // Reads to the end even when the output is unwanted, so the command cannot stall on a full pipe.
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
    if (output != nullptr) output->append(buffer.data(), n);
  }
  int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// No Mono or Gecko installer; a program that crashes ends at once instead of waiting in the
// debugger, which would hold every later call for the prefix.
const char* kWineEnv = "WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=;winedbg.exe=d' ";

// Where Wine keeps its 64-bit built-in programs and libraries; empty when none is found.
fs::path BuiltinDir() {
  for (const char* dir : {"/usr/lib/x86_64-linux-gnu/wine/x86_64-windows", "/usr/lib/wine/x86_64-windows",
                          "/usr/lib64/wine/x86_64-windows", "/usr/local/lib/wine/x86_64-windows"}) {
    if (fs::exists(fs::path(dir) / "kernel32.dll")) return dir;
  }
  return {};
}

}  // namespace

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    // A last line without a newline ends at the text's size, and from then passes it, which stops
    // the loop. "a\n\nb\n" gives "a", "" and "b".
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(from, end - from));
    from = end + 1;
  }
  return lines;
}

std::optional<std::string> ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

SamplePrefix::SamplePrefix() : folder_("tidra-prefix"), dir_(folder_.Path()) {
  const fs::path source = fs::path(TIDRA_TESTDATA_DIR) / "wine-8.0-win64";
  for (const char* name : {"system.reg", "user.reg", "userdef.reg"}) {
    fs::copy_file(source / name, dir_ / name);
    // copy_file carries the source's mode along, so a read-only sample would otherwise give
    // registry files that cannot be written.
    fs::permissions(dir_ / name, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                     fs::perms::others_read);
  }
  fs::create_directories(dir_ / "drive_c/windows");
  fs::create_directories(dir_ / "dosdevices");
  fs::create_symlink("../drive_c", dir_ / "dosdevices/c:");
  fs::create_symlink("/", dir_ / "dosdevices/z:");
}

SamplePrefix::~SamplePrefix() {
  std::error_code ignored;
  // What a Wine server or the store's lock made in /tmp for the prefix: upstream's server
  // directory, and the folder that the prefix's wineserver file names (Debian's Wine).
  struct stat st {};
  // This body runs before folder_ is destroyed, so the prefix can still be asked for the numbers
  // that name its server directory: device 0x801 and inode 0x1234 give server-801-1234.
  if (stat(dir_.c_str(), &st) == 0) {
    char leaf[64];
    std::snprintf(leaf, sizeof leaf, "server-%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    fs::remove_all(fs::path("/tmp") / (".wine-" + std::to_string(getuid())) / leaf, ignored);
  }
  std::string debian;
  std::ifstream(dir_ / "wineserver") >> debian;
  // With no wineserver file the name stays empty and fails the prefix test; refusing a slash keeps
  // the removal to a direct child of /tmp.
  if (debian.starts_with("wine-") && debian.find('/') == std::string::npos) {
    fs::remove_all(fs::path("/tmp") / debian, ignored);
  }
}

// A missing file and an empty one both read as "".
std::string SamplePrefix::Read(const std::string& name) const { return ReadBytes(File(name)).value_or(""); }

bool Wine::Available() {
  return Shell("command -v wine && command -v wineserver", nullptr) == 0 &&
         !BuiltinDir().empty();
}

Wine::Result Wine::Run(const fs::path& prefix, const std::vector<std::string>& args,
                       const std::vector<std::string>& env) {
  const fs::path system32 = prefix / "drive_c/windows/system32";
  // Only the first run on a prefix fills the system folder; one that already exists is left as it
  // is. Check Available() beforehand, since iterating an empty built-in path throws.
  if (!fs::exists(system32)) {
    fs::create_directories(system32);
    for (const fs::directory_entry& entry : fs::directory_iterator(BuiltinDir())) {
      fs::create_symlink(entry.path(), system32 / entry.path().filename());
    }
    std::ofstream(prefix / ".update-timestamp") << "disable\n";
  }
  std::string command = "WINEPREFIX=" + Quote(prefix.string()) + " " + kWineEnv;
  for (const std::string& setting : env) {
    const std::size_t equals = setting.find('=');  // the name stays unquoted, or it is no setting
    // TZ=Europe/Berlin becomes TZ='Europe/Berlin'. Each setting must contain an equals sign. These
    // follow kWineEnv, so a setting of the same name overrides it.
    command += setting.substr(0, equals + 1) + Quote(setting.substr(equals + 1)) + " ";
  }
  // A run that exceeds 300 seconds is ended by timeout, which then reports status 124.
  command += "timeout 300 wine";
  for (const std::string& arg : args) command += " " + Quote(arg);
  command += " 2>/dev/null";
  Result result;
  result.status = Shell(command, &result.output);
  std::erase(result.output, '\r');
  return result;
}

void Wine::Finish(const fs::path& prefix) {
  Shell("WINEPREFIX=" + Quote(prefix.string()) + " wineserver -w 2>/dev/null", nullptr);
  // Debian's Wine keeps its server folder under /tmp by a name the prefix records.
  const std::string name = ReadBytes(prefix / "wineserver").value_or("");
  // An empty name would make the path below the temporary folder itself.
  if (!name.empty() && name.find('/') == std::string::npos) {
    std::error_code ignored;
    fs::remove_all(fs::temp_directory_path() / name, ignored);
  }
}

FakeServer::FakeServer(const fs::path& prefix) {
  struct stat st {};
  if (::stat(prefix.c_str(), &st) != 0) throw std::runtime_error("no prefix " + prefix.string());
  char name[64];
  std::snprintf(name, sizeof name, "server-%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  dir_ = fs::path("/tmp") / (".wine-" + std::to_string(::getuid())) / name;
  fs::create_directories(dir_);
  // The pipe holds the constructor back until the child reports on its lock, so a test never
  // starts before the lock is held.
  int ready[2];
  if (::pipe(ready) != 0) throw std::runtime_error("no pipe");
  // A separate process is needed because fcntl locks belong to a process: one held by the test
  // itself would not conflict with its own requests.
  pid_ = ::fork();
  if (pid_ == 0) {
    // The child holds the lock as a server does, until it is killed.
    const int fd = ::open((dir_ / "lock").c_str(), O_RDWR | O_CREAT, 0600);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_len = 1;
    const char ok = fd >= 0 && ::fcntl(fd, F_SETLK, &fl) == 0 ? 'y' : 'n';
    (void)!::write(ready[1], &ok, 1);
    ::pause();
    ::_exit(0);
  }
  char ok = 0;
  const bool taken = ::read(ready[0], &ok, 1) == 1 && ok == 'y';
  ::close(ready[0]);
  ::close(ready[1]);
  if (!taken) throw std::runtime_error("the fake server could not take the lock");
}

FakeServer::~FakeServer() {
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  fs::remove_all(dir_);
}

std::pair<int, int> PngSize(const fs::path& png) {
  const std::string bytes = ReadBytes(png).value_or("");
  // The signature takes 8 bytes and the first chunk's length and type 8 more, so width lies at 16
  // and height at 20, ending at byte 24.
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
  const auto number = [&bytes](std::size_t at) {
    int n = 0;
    // Most significant byte first: 00 00 02 80 gives 640. The unsigned cast stops bytes from 0x80
    // up from sign-extending over the others.
    for (std::size_t i = at; i < at + 4; ++i) n = n << 8 | static_cast<unsigned char>(bytes[i]);
    return n;
  };
  return {number(16), number(20)};
}

std::optional<PngPixels> ReadStoredPng(const fs::path& png) {
  const std::string bytes = ReadBytes(png).value_or("");
  const auto byte = [&bytes](std::size_t at) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])); };
  const auto big32 = [&byte](std::size_t at) { return byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3); };
  // 33 bytes are the signature plus the whole header chunk (4 length, 4 type, 13 data, 4
  // checksum), so the fixed offsets read below are in range.
  if (bytes.size() < 33 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return std::nullopt;
  PngPixels picture;
  picture.width = static_cast<int>(big32(16));
  picture.height = static_cast<int>(big32(20));
  if (byte(24) != 8 || byte(25) != 2 || byte(28) != 0) return std::nullopt;  // 8-bit RGB, in order
  std::string z;
  // Each chunk adds 12 bytes around its data. The compressed stream may be split over several IDAT
  // chunks, so their data is joined before decoding; checksums are not compared.
  for (std::size_t at = 8; at + 12 <= bytes.size();) {
    const std::size_t length = big32(at);
    if (at + 12 + length > bytes.size()) return std::nullopt;
    if (bytes.compare(at + 4, 4, "IDAT") == 0) z += bytes.substr(at + 8, length);
    at += 12 + length;
  }
  std::string raw;
  for (std::size_t at = 2; at + 5 <= z.size();) {  // after zlib's header: stored blocks only
    // A stored block starts with a flag byte, a two-byte length, low byte first, and that length's
    // complement: 01 0a 00 f5 ff precedes 10 bytes and is the last block. Bits 1 and 2 of the flag
    // byte are zero for stored data.
    const std::size_t n = static_cast<unsigned char>(z[at + 1]) | static_cast<std::size_t>(static_cast<unsigned char>(z[at + 2])) << 8;
    if ((z[at] & 6) != 0 || at + 5 + n > z.size()) return std::nullopt;
    raw += z.substr(at + 5, n);
    const bool last = (z[at] & 1) != 0;
    at += 5 + n;
    if (last) break;
  }
  // Each row is a filter byte and three bytes per pixel: a 2 by 3 picture needs 7 * 3 = 21 bytes,
  // and pixel (1, 1) starts at 7 + 1 + 3 = 11.
  const std::size_t row = 1 + 3 * static_cast<std::size_t>(picture.width);
  if (raw.size() != row * static_cast<std::size_t>(picture.height)) return std::nullopt;
  for (std::size_t y = 0; y < static_cast<std::size_t>(picture.height); ++y) {
    if (raw[y * row] != 0) return std::nullopt;  // no filter
    for (std::size_t x = 0; x < static_cast<std::size_t>(picture.width); ++x) {
      const std::size_t at = y * row + 1 + 3 * x;
      picture.rgb.push_back(static_cast<std::uint32_t>(static_cast<unsigned char>(raw[at])) << 16 |
                            static_cast<std::uint32_t>(static_cast<unsigned char>(raw[at + 1])) << 8 |
                            static_cast<unsigned char>(raw[at + 2]));
    }
  }
  return picture;
}

std::string WineLinkSection(const std::string& path, const std::string& target) {
  std::string text = "\n[" + path + "] 1797225980\n#time=1dd8b8ba6ea85ca\n#link\n\"SymbolicLinkValue\"=hex(6):";
  for (std::size_t i = 0; i < target.size(); ++i) {
    char byte[8];
    // Every target byte becomes a UTF-16 unit, low byte first, so "\R" is written 5c,00,52,00;
    // this holds for ASCII targets only. No closing zero is added. The longest piece, ",5c,00",
    // fits the buffer with its terminator.
    std::snprintf(byte, sizeof byte, "%s%02x,00", i ? "," : "", static_cast<unsigned char>(target[i]));
    text += byte;
  }
  return text + "\n";
}

}  // namespace tidra::testsupport
