// The system services and files of the Win32 backend, on the system the test runs on (Wine's, in
// the test prefix). The restart is never asked for here.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ctime>
#include <string>
#include <vector>

#include "backends/win32/console_stream.h"
#include "backends/win32/win32_file_system.h"
#include "backends/win32/win32_system.h"
#include "backends/win32/win32_user_files.h"
#include "backends/win32/win32_window_services.h"
#include "core/text/compare.h"
#include "core/text/cp932.h"
#include "core/text/exception.h"
#include "core/text/utf.h"
#include "testing/fake_ui.h"
#include "tests/backends/user_files_cases.h"

#include <windows.h>

namespace tidra::win32 {
namespace {

// wchar_t holds 16 bits on Windows, so the UTF-16 units are copied one for one, surrogate pairs
// included.
std::wstring Wide(const std::string& utf8) {
  const std::u16string wide = Utf8ToUtf16(utf8);
  return std::wstring(wide.begin(), wide.end());
}

// A new folder in the system's temporary folder, removed with its files.
class TempFolder {
 public:
  // CreateDirectoryW fails on a name that is taken, so counting up from the tick count until it
  // succeeds gives a folder no one else has, empty at the start.
  TempFolder() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::u16string base(reinterpret_cast<const char16_t*>(temp));
    for (unsigned n = GetTickCount();; ++n) {
      path_ = Utf16ToUtf8(base) + "tidra-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(n);
      if (CreateDirectoryW(Wide(path_).c_str(), nullptr)) break;
    }
  }
  // Attributes are reset first because DeleteFileW refuses a read-only file, which some tests
  // leave behind. Only files directly in the folder are deleted, and RemoveDirectoryW needs it
  // empty, so a test that makes subfolders has to remove them itself.
  ~TempFolder() {
    for (const std::string& name : Names()) {
      const std::wstring file = Wide(path_ + "\\" + name);
      SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(file.c_str());
    }
    RemoveDirectoryW(Wide(path_).c_str());
  }
  // An empty name gives the folder's own path with a final backslash, which some tests rely on.
  std::string operator/(const std::string& name) const { return path_ + "\\" + name; }
  // The names of the files in the folder, UTF-8.
  std::vector<std::string> Names() const {
    // Subfolders are listed too, and the order is the file system's, so a test that expects
    // several names sorts them first. A search that cannot start gives an empty list.
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    const HANDLE find = FindFirstFileW(Wide(path_ + "\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
      const std::u16string name(reinterpret_cast<const char16_t*>(found.cFileName));
      if (name != u"." && name != u"..") names.push_back(Utf16ToUtf8(name));
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return names;
  }

 private:
  std::string path_;
};

TEST(Win32SystemTest, VersionIsTheSystemsOwn) {
  OsVersionInfoA info;
  // The caller states the structure's size before the call, as the Win32 function requires; the
  // call must leave it as it was.
  info.dwOSVersionInfoSize = sizeof info;
  Win32System system;
  ASSERT_TRUE(system.GetVersionExA(info));
  EXPECT_EQ(info.dwOSVersionInfoSize, sizeof info);
  EXPECT_EQ(info.dwPlatformId, kVerPlatformWin32Nt);
  EXPECT_GE(info.dwMajorVersion, 5u);
  // A zero in the last place proves that the service pack text ends within its array.
  EXPECT_EQ(info.szCSDVersion[sizeof info.szCSDVersion - 1], '\0');
}

TEST(Win32SystemTest, WindowsDirectoryAndExecutable) {
  Win32System system;
  // Compared without case, since the system may spell the folder C:\Windows or C:\WINDOWS.
  EXPECT_TRUE(SameTextIgnoreCase(system.Path(), "C:\\windows")) << system.Path();
  const std::string exe = system.ModuleFileName();
  const std::string name = "\\win32_system_test.exe";
  // Stops the test here if the path is too short, as the subtraction below would wrap round and
  // substr would throw.
  ASSERT_GT(exe.size(), name.size());
  EXPECT_EQ(exe[1], ':') << exe;
  EXPECT_TRUE(SameTextIgnoreCase(exe.substr(exe.size() - name.size()), name)) << exe;
}

TEST(Win32SystemTest, FirstArgumentOfTheWideCommandLine) {
  // The program name is skipped, quoted or not, and the quotes round an argument are dropped. In
  // cp932 表 is the bytes 95 5C, and the second is also the backslash, so the command line has to
  // be parsed before it is converted or with care for double bytes.
  const struct {
    std::u16string line;
    std::string first;
  } cases[] = {
      {u"tidra.exe", ""},
      {u"tidra.exe msg", "msg"},
      {u"\"C:\\Program Files\\Tidra\\tidra.exe\" msg x", "msg"},
      {u"tidra.exe \"two words\"", "two words"},
      {u"tidra.exe 表", "\x95\x5c"},
      {u"tidra.exe caf\u00E9", "caf?"},  // what cp932 cannot hold
  };
  for (const auto& c : cases) EXPECT_EQ(CommandLineArguments(c.line).FirstArgument(), c.first);
  // The program's own: the test runner passes options.
  EXPECT_NO_THROW(CommandLineArguments().FirstArgument());
}

TEST(Win32SystemTest, StartHiddenRunsTheProgramWithoutWaiting) {
  TempFolder folder;
  Win32System system;
  const std::string mark = folder / "started.txt";
  ASSERT_TRUE(system.StartHidden(Utf8ToCp932("cmd.exe /c echo started> \"" + mark + "\"")));
  // StartHidden returns before the command has run, so the file it makes is polled for, 300 times
  // 100 ms or about 30 seconds at most.
  for (int i = 0; i < 300 && !FileSystem::Default().FileExists(mark); ++i) Sleep(100);
  EXPECT_TRUE(FileSystem::Default().FileExists(mark));
  EXPECT_FALSE(system.StartHidden("C:\\no\\such\\program.exe msg"));
}

TEST(ConsoleStreamTest, RedirectedOutputIsTheUtf8BytesWithLineFeeds) {
  TempFolder folder;
  const std::string path = folder / "out.txt";
  // Opened without sharing, so the file has to be closed before ReadFile can open it below.
  const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
  // The stream is given only the number of the standard handle, so the file must be in place
  // before the stream is made.
  SetStdHandle(STD_OUTPUT_HANDLE, file);
  {
    // The block ends the stream's life before the handle is put back and the file closed; whatever
    // it still holds must be written by then. The 5000 characters check that a long run arrives
    // whole.
    ConsoleStream out(STD_OUTPUT_HANDLE);
    out << "- HKEY_CURRENT_USER\\Software\\表示\n" << std::string(5000, 'x') << '\n';
  }
  SetStdHandle(STD_OUTPUT_HANDLE, saved);
  CloseHandle(file);
  std::string data;
  ASSERT_TRUE(FileSystem::Default().ReadFile(path, &data));
  // The expected bytes are the UTF-8 of 表示, three for each character, and bare line feeds: a
  // carriage return added on the way would fail the comparison.
  EXPECT_EQ(data, "- HKEY_CURRENT_USER\\Software\\\xE8\xA1\xA8\xE7\xA4\xBA\n" + std::string(5000, 'x') + "\n");
}

TEST(Win32FileSystemTest, ReplacesWholeAndLeavesNoTemporaryFile) {
  TempFolder folder;
  FileSystem& files = FileSystem::Default();
  const std::string path = folder / "tidra.ini";
  std::string data;
  EXPECT_FALSE(files.FileExists(path));
  EXPECT_FALSE(files.ReadFile(path, &data));
  // The length is given because the text holds a zero: old, CR, LF, zero and x make 7 bytes, where
  // a plain literal would stop after 5.
  ASSERT_TRUE(files.WriteFileAtomically(path, std::string("old\r\n\0x", 7)));
  ASSERT_TRUE(files.ReadFile(path, &data));
  EXPECT_EQ(data, std::string("old\r\n\0x", 7));  // bytes exactly: no text mode
  ASSERT_TRUE(files.WriteFileAtomically(path, "new"));
  ASSERT_TRUE(files.ReadFile(path, &data));
  EXPECT_EQ(data, "new");
  // Two writes have been made by now, and neither may leave a second name behind.
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"tidra.ini"});
  EXPECT_FALSE(files.FileExists(folder / ""));  // a folder is no file
  EXPECT_TRUE(files.RemoveFile(path));
  EXPECT_FALSE(files.FileExists(path));
  // Removing a file that is already gone is reported as false.
  EXPECT_FALSE(files.RemoveFile(path));
}

TEST(Win32FileSystemTest, AReplacedFileKeepsItsAttributes) {
  TempFolder folder;
  const std::string path = folder / "AUTOEXEC.BAT";
  ASSERT_TRUE(FileSystem::Default().WriteFileAtomically(path, "old"));
  // A file swapped in from a temporary one would bring that one's attributes, so the write has to
  // carry these over.
  ASSERT_TRUE(SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  ASSERT_TRUE(FileSystem::Default().WriteFileAtomically(path, "new"));
  // Only the two bits set above are compared, as the system may set others, such as the archive
  // bit.
  EXPECT_EQ(GetFileAttributesW(Wide(path).c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
            static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
}

TEST(Win32FileSystemTest, AReadOnlyFileIsNotReplaced) {
  TempFolder folder;
  FileSystem& files = FileSystem::Default();
  const std::string path = folder / "AUTOEXEC.BAT";
  ASSERT_TRUE(files.WriteFileAtomically(path, "@echo off\r\n"));
  ASSERT_TRUE(SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_READONLY));
  // The refusal must leave the old bytes in place and no temporary file, which the checks below
  // confirm. TempFolder lifts the read-only attribute when it cleans up.
  EXPECT_FALSE(files.WriteFileAtomically(path, "changed"));
  std::string data;
  ASSERT_TRUE(files.ReadFile(path, &data));
  EXPECT_EQ(data, "@echo off\r\n");
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"AUTOEXEC.BAT"});
}

TEST(Win32FileSystemTest, Cp932PathsAndUtf8PathsNameTheSameFile) {
  TempFolder folder;
  const std::string utf8 = folder / "表示.ini";
  // The same path goes in as cp932 here and as UTF-8 in the read below. Names() then shows that a
  // single file was made and that its name was not garbled.
  ASSERT_TRUE(Cp932PathFileSystem().WriteFileAtomically(Utf8ToCp932(utf8), "x"));
  std::string data;
  ASSERT_TRUE(FileSystem::Default().ReadFile(utf8, &data));
  EXPECT_EQ(data, "x");
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"表示.ini"});
}

TEST(Win32FileSystemTest, ANewFileIsNeverWrittenOverAnything) {
  TempFolder folder;
  const std::string path = folder / "backup.reg";
  EXPECT_EQ(CreateNewFileAtomically(path, "first"), static_cast<unsigned long>(ERROR_SUCCESS));
  // The result is a Win32 error code, and a taken name has to be told apart from other failures.
  EXPECT_EQ(CreateNewFileAtomically(path, "second"), static_cast<unsigned long>(ERROR_FILE_EXISTS));
  std::string data;
  ASSERT_TRUE(FileSystem::Default().ReadFile(path, &data));
  EXPECT_EQ(data, "first");
  // The folder is not made on the way; which error comes back is left open.
  EXPECT_NE(CreateNewFileAtomically(folder / "missing\\backup.reg", "x"),
            static_cast<unsigned long>(ERROR_SUCCESS));
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"backup.reg"});
}

// A write killed half-way leaves its temporary file, named for its process; the next write in
// that folder removes every one whose process has ended, whatever file it was for, and never one
// of a running process.
TEST(Win32FileSystemTest, TemporariesOfEndedProcessesGoWithTheNextWrite) {
  TempFolder folder;
  // A process that has ended: this program, run to do nothing.
  wchar_t self[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  // The filter excludes every test, so the child runs none and ends by itself. CreateProcessW may
  // write into its command line, hence the modifiable string.
  std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=-*";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                             nullptr, &startup, &process));
  // The process has to be over before its number counts as ended. Its handles are closed as well,
  // because an open handle keeps the process object, and with it the number, in existence.
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  const std::string ended = std::to_string(process.dwProcessId);
  const std::string running = std::to_string(GetCurrentProcessId());
  const std::string alive = "b1.reg.tidra-" + running + "-99.tmp";
  const std::string not_ours = "b1.reg.tidra-x-1.tmp";
  // Two leftovers of the ended process, for different target files, should go. The one bearing
  // this running process's number should stay, and so should the one with x where a process number
  // belongs.
  for (const std::string& name :
       {"b1.reg.tidra-" + ended + "-0.tmp", "tidra.ini.tidra-" + ended + "-7.tmp", alive, not_ours}) {
    const HANDLE file = CreateFileW(Wide(folder / name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
    CloseHandle(file);
  }
  // Neither leftover was made for b2.reg, so their removal shows that the sweep covers the whole
  // folder.
  EXPECT_EQ(CreateNewFileAtomically(folder / "b2.reg", "data"), static_cast<unsigned long>(ERROR_SUCCESS));
  std::vector<std::string> names = folder.Names();
  // Sorted because the listing has no set order; digits come before x, so the running process's
  // file is first.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{alive, not_ours, "b2.reg"}));
}

// The window's backups: a new file each run, made in a folder that need not exist yet, and never
// written over another, even within the same second.
TEST(Win32BackupFolderTest, EachRunGetsANewFileAndNoneIsWrittenOver) {
  TempFolder temp;
  const std::string folder = temp / "backups\\";
  // The fixed clock puts both saves in the same second, so the time alone cannot keep their names
  // apart.
  Win32BackupFolder backups(folder, [] { return std::time_t{1700000000}; });
  const std::string first = backups.SaveNew("first");
  const std::string second = backups.SaveNew("second");
  EXPECT_NE(first, second);
  std::string data;
  ASSERT_TRUE(FileSystem::Default().ReadFile(first, &data));
  EXPECT_EQ(data, "first");
  ASSERT_TRUE(FileSystem::Default().ReadFile(second, &data));
  EXPECT_EQ(data, "second");
  // TempFolder deletes only files directly inside it, so this subfolder is emptied and removed by
  // hand.
  for (const std::string& path : {first, second}) DeleteFileW(Wide(path).c_str());
  RemoveDirectoryW(Wide(folder).c_str());
}

TEST(Win32BackupFolderTest, AFolderThatCannotBeMadeRaisesAndWritesNothing) {
  TempFolder temp;
  // A plain file stands where the path needs a folder, so backups cannot be made below it.
  ASSERT_TRUE(FileSystem::Default().WriteFileAtomically(temp / "file", "x"));
  Win32BackupFolder backups(temp / "file\\backups\\", [] { return std::time_t{1700000000}; });
  // Caught by hand rather than with EXPECT_THROW because the message is checked too; it is cp932
  // and is converted before the search.
  try {
    backups.SaveNew("bytes");
    ADD_FAILURE() << "saved";
  } catch (const EFCreateError& e) {
    // Why, and that the run deleted nothing.
    EXPECT_NE(Cp932ToUtf8(e.what()).find("（保存先がフォルダーではありません）。何も削除していません"), std::string::npos)
        << Cp932ToUtf8(e.what());
  }
  EXPECT_EQ(temp.Names(), std::vector<std::string>{"file"});
}

// Where the settings file goes: beside the program when that folder takes a new file (and no trace
// of the check is left), else the user's application-data folder.
TEST(Win32UserFilesTest, ReadsReplacesAndAppendsAsEverySystemDoes) {
  TempFolder folder;
  Win32UserFiles files;
  testing::CheckUserFiles(files, folder / "files", "\\");
  std::error_code ignored;
  // The shared cases leave nested folders that TempFolder would not remove. The error_code form
  // keeps a failed removal from throwing and failing the test.
  std::filesystem::remove_all(std::filesystem::path(Wide(folder / "files")), ignored);
}

TEST(Win32UserFilesTest, TheFilesAreInTheUsersFolders) {
  Win32UserFiles files;
  // The keep list belongs in the roaming application data and the history in the folder of
  // kLocalAppData, so swapping the two would fail here.
  EXPECT_EQ(files.KeepListPath(), UserFolder(0x001a) + "Tidra/keep.txt");  // CSIDL_APPDATA
  EXPECT_EQ(files.HistoryPath(), UserFolder(kLocalAppData) + "Tidra/history.jsonl");
}

TEST(Win32AutoIniHostTest, TellsAWritableFolderAndLeavesNoTrace) {
  TempFolder temp;
  Win32System system;
  FakeDialogs dialogs;
  Win32AutoIniHost host(system, dialogs);
  // Joining an empty name gives the folder with a final backslash; dropping it leaves the bare
  // path, the form without a separator that CanWriteFolder is given.
  std::string folder = temp / "";
  folder.pop_back();
  EXPECT_TRUE(host.CanWriteFolder(folder));
  // Whatever the check did to find out, the folder must be empty again afterwards.
  EXPECT_TRUE(temp.Names().empty());
  EXPECT_FALSE(host.CanWriteFolder(temp / "missing"));
  const std::string config = host.UserConfigFolder();
  EXPECT_TRUE(config.ends_with("/Tidra/")) << config;
  // Longer than the ending alone, so a real folder has to stand before /Tidra/.
  EXPECT_GT(config.size(), std::string("/Tidra/").size());
}

}  // namespace
}  // namespace tidra::win32
