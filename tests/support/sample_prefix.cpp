/*
 * Lays out scratch Wine prefixes from the sample registry files and runs Wine commands on them
 * through the shell. Wine::Run borrows the system folder from BasePrefix, which is made on first
 * use and kept for later runs, links it into the given prefix, runs the command and then waits for
 * the server to exit. The paths and arguments that go into a command line pass through Quote, and
 * Shell gives back the exit status.
 */
#include "tests/support/sample_prefix.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tidra::testsupport {
namespace fs = std::filesystem;

namespace {

// Puts the argument in single quotes, where the shell expands nothing. A quote inside closes the
// string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& arg) {
  std::string out = "'";
  for (char c : arg) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Gives -1 when the shell cannot be started or ends by a signal. The output is read to its end
// even if nobody wants it, so the command cannot block on a full pipe.
int Shell(const std::string& command, std::string* output) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  std::array<char, 4096> buffer;
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
    if (output != nullptr) output->append(buffer.data(), n);
  }
  int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Silences Wine's debug output, which would mix with the command's own, and turns off mscoree and
// mshtml so that no prompt to install Mono or Gecko holds up wineboot.
const char* kWineEnv = "WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' ";

// A prefix that wineboot made, shared by every test of this run for its system folder.
const fs::path& BasePrefix() {
  static const fs::path base = [] {
    fs::path dir = fs::temp_directory_path() / ("tidra-wine-base-" + std::to_string(getuid()));
    // Test programs run in parallel: one makes the base, the others wait for it.
    const std::string lock_file = dir.string() + ".lock";
    int lock = open(lock_file.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (lock >= 0) flock(lock, LOCK_EX);
    // The DLL serves as the sign of a finished base. A folder without it is removed and made
    // again, inside the lock, so no other program sees it half done.
    if (!fs::exists(dir / "drive_c/windows/system32/kernel32.dll")) {
      fs::remove_all(dir);
      std::string output;
      Shell("WINEPREFIX=" + Quote(dir.string()) + " " + kWineEnv + "wine wineboot -i && WINEPREFIX=" +
                Quote(dir.string()) + " wineserver -w",
            &output);
    }
    if (lock >= 0) close(lock);
    return dir;
  }();
  return base;
}

}  // namespace

std::optional<std::string> ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

SamplePrefix::SamplePrefix() {
  std::string pattern = (fs::temp_directory_path() / "tidra-prefix-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
  const fs::path source = fs::path(TIDRA_TESTDATA_DIR) / "wine-8.0-win64";
  for (const char* name : {"system.reg", "user.reg", "userdef.reg"}) {
    fs::copy_file(source / name, dir_ / name);
    // copy_file carries the source's mode over, so copies of read-only test data would be
    // read-only too.
    fs::permissions(dir_ / name, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                     fs::perms::others_read);
  }
  fs::create_directories(dir_ / "drive_c/windows");
  fs::create_directories(dir_ / "dosdevices");
  fs::create_symlink("../drive_c", dir_ / "dosdevices/c:");
  fs::create_symlink("/", dir_ / "dosdevices/z:");
}

SamplePrefix::~SamplePrefix() {
  // The error_code overload keeps remove_all from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

std::string SamplePrefix::Read(const std::string& name) const { return ReadBytes(File(name)).value_or(""); }

bool Wine::Available() { return Shell("command -v wine >/dev/null && command -v wineserver >/dev/null", nullptr) == 0; }

Wine::Result Wine::Run(const fs::path& prefix, const std::vector<std::string>& args) {
  const fs::path windows = prefix / "drive_c/windows";
  if (!fs::exists(windows / "system32")) {
    fs::create_directories(windows);
    for (const fs::directory_entry& entry : fs::directory_iterator(BasePrefix() / "drive_c/windows")) {
      const fs::path target = windows / entry.path().filename();
      // symlink_status looks at the link itself, so an entry the prefix already has is kept, even
      // a link that leads nowhere.
      if (!fs::exists(fs::symlink_status(target))) fs::create_symlink(entry.path(), target);
    }
    std::ofstream(prefix / ".update-timestamp") << "disable\n";
  }
  std::string command = "WINEPREFIX=" + Quote(prefix.string()) + " " + kWineEnv + "wine";
  for (const std::string& arg : args) command += " " + Quote(arg);
  Result result;
  result.status = Shell(command, &result.output);
  // The server writes the registry files before it exits, so after this wait the files show what
  // the command did.
  Shell("WINEPREFIX=" + Quote(prefix.string()) + " wineserver -w", nullptr);
  return result;
}

}  // namespace tidra::testsupport
