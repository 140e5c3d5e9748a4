// The user's prefixes found in a scratch home folder laid out as Wine, winetricks and each
// launcher lay theirs out, and tidra-cli's list of them as text and as JSON.

#include "backends/wine/prefix_finder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "backends/wine/wine_cli_system.h"
#include "core/app/cli.h"
#include "testing/sample_prefix.h"
#include "testing/scoped_env.h"
#include "testing/scratch_folder.h"

namespace tidra::wine {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

void Write(const fs::path& file, const std::string& text) {
  // An ofstream does not make missing folders; without this step the write would fail silently.
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// A prefix whose registry files hold `bytes` bytes together.
void MakePrefix(const fs::path& dir, std::size_t bytes) {
  // The three files share the bytes as bytes - 10, 6 and 4, so 100 becomes 90 + 6 + 4. The
  // argument must be at least 10: it is unsigned, and a smaller one would wrap to a huge length.
  Write(dir / "system.reg", std::string(bytes - 10, 's'));
  Write(dir / "user.reg", std::string(6, 'u'));
  Write(dir / "userdef.reg", std::string(4, 'd'));
}

// One home folder with the files of every source, duplicates and broken files among them.
class LauncherHomeFixture {
 public:
  // Each prefix gets a size of its own, from 100 to 200 in steps of 10, so that two prefixes mixed
  // up show in the byte counts as well as in the names.
  LauncherHomeFixture() {
    const fs::path& h = home_.Path();
    MakePrefix(h / ".wine", 100);

    // winetricks: one prefix, and a folder that is none.
    MakePrefix(h / ".local/share/wineprefixes/dotnet48", 110);
    // It lies where winetricks keeps prefixes but holds no registry file, so it must not be
    // listed.
    fs::create_directories(h / ".local/share/wineprefixes/not-yet");

    // Steam, native: ~/.steam/steam is a link to the root; two libraries besides the root's own,
    // one of them listed twice under two names, and the newer and the older form of the file.
    const fs::path steam = h / ".local/share/Steam";
    fs::create_directories(h / ".steam");
    fs::create_directory_symlink(steam, h / ".steam/steam");
    const fs::path library = h / "games/SteamLibrary";
    fs::create_directories(library);
    // A second name for the same library. Unless the finder sees that both lead to one folder,
    // game 292030 would be listed twice.
    fs::create_directory_symlink(library, h / "games/library-link");
    // Entries "0" and "1" have the newer form, a block with a path in it; "2" has the older one,
    // where the value is the path itself. "TimeNextStatsReport" is a text entry too but names no
    // library, and it must be passed over without a warning.
    Write(steam / "steamapps/libraryfolders.vdf",
          "\"libraryfolders\"\n{\n"
          "\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + steam.string() + "\"\n\t\t\"apps\" { \"1091500\" \"1\" }\n\t}\n"
          "\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" + library.string() + "\"\n\t}\n"
          "\t\"2\"\t\t\"" + (h / "games/library-link").string() + "\"\n"
          "\t\"TimeNextStatsReport\"\t\t\"1700000000\"\n}\n");
    MakePrefix(library / "steamapps/compatdata/292030/pfx", 120);
    // The manifest is matched to the prefix by the id in its file name, and it lies in the same
    // library's steamapps folder. The escaped quotes have to come out as plain ones in the list.
    Write(library / "steamapps/appmanifest_292030.acf",
          "\"AppState\"\n{\n\t\"appid\"\t\t\"292030\"\n\t\"name\"\t\t\"The Witcher 3: \\\"Wild\\\" Hunt\"\n}\n");
    MakePrefix(steam / "steamapps/compatdata/1091500/pfx", 130);  // no manifest: its id names it
    fs::create_directories(steam / "steamapps/compatdata/0/pfx");  // no registry yet

    // Steam, Flatpak: a broken libraryfolders.vdf; the root's own library is still read.
    const fs::path flatpak = h / ".var/app/com.valvesoftware.Steam/.local/share/Steam";
    Write(flatpak / "steamapps/libraryfolders.vdf", "\"libraryfolders\"\n{\n\t\"0\" { \"path\" \"/x\"\n");
    MakePrefix(flatpak / "steamapps/compatdata/620/pfx", 140);
    Write(flatpak / "steamapps/appmanifest_620.acf", "\"AppState\" { \"name\" \"Portal 2\" }");

    // Lutris: in both places; one names the winetricks prefix, which it then lists.
    MakePrefix(h / "Games/gog-witcher", 150);
    // The tilde has to be expanded to the home folder under test. As the game has a name of its
    // own, the file name without its ending becomes the id.
    Write(h / ".config/lutris/games/the-witcher-1700000000.yml",
          "game:\n  exe: /home/x/setup.exe\n  prefix: ~/Games/gog-witcher\nname: 'The Witcher ''Enhanced'''\n"
          "runner: wine\nwine:\n  version: lutris-7.2\n");
    // Without a name the file's own name serves, and the id stays empty. The slash at the end must
    // not make this look like another folder than the one winetricks has.
    Write(h / ".local/share/lutris/games/dotnet-1700000001.yml",
          "game:\n  prefix: " + (h / ".local/share/wineprefixes/dotnet48/").string() + "\n");
    // A game without a prefix adds neither an entry nor a warning.
    Write(h / ".local/share/lutris/games/native-1700000002.yml", "game:\n  exe: /usr/bin/true\nname: Native\n");

    // Bottles: native with a name holding a quote, a backslash, a tab and Japanese; Flatpak
    // without bottle.yml.
    MakePrefix(h / ".local/share/bottles/bottles/Gaming", 160);
    Write(h / ".local/share/bottles/bottles/Gaming/bottle.yml",
          "Arch: win64\nName: \"Say \\\"hi\\\"\\\\ \\t\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0\"\nPath: Gaming\n");
    MakePrefix(h / ".var/app/com.usebottles.bottles/data/bottles/bottles/Office", 170);

    // Heroic: one game, one with Proton's layout, and a broken file.
    MakePrefix(h / "Games/Heroic/Prefixes/default/Fortnite", 180);
    // The member "version" beside the game holds a string, not an object, so the reader cannot
    // take each top-level member for a game.
    Write(h / ".config/heroic/GamesConfig/Fortnite.json",
          "{\n  \"Fortnite\": {\n    \"winePrefix\": \"~/Games/Heroic/Prefixes/default/Fortnite\",\n"
          "    \"wineVersion\": { \"type\": \"wine\" }\n  },\n  \"version\": \"v0\"\n}\n");
    MakePrefix(h / "Games/Heroic/Prefixes/proton/Hades/pfx", 190);
    // winePrefix names the folder Hades, but the registry lies in pfx below it, and the list has
    // to give that inner path.
    Write(h / ".var/app/com.heroicgameslauncher.hgl/config/heroic/GamesConfig/Hades.json",
          "{\"Hades\":{\"winePrefix\":\"" + (h / "Games/Heroic/Prefixes/proton/Hades").string() + "\"}}");
    // The text breaks off after 30 bytes with both objects open; the warning names that offset.
    Write(h / ".config/heroic/GamesConfig/broken.json", "{\"Broken\": {\"winePrefix\": \"/x\"");

    MakePrefix(h / ".PlayOnLinux/wineprefix/Office2010", 200);
  }

  const fs::path& Home() const { return home_.Path(); }
  // Gives a string so that tests can join it to other text. A slash at the end of `below` is kept,
  // which the WINEPREFIX test makes use of.
  std::string operator/(const std::string& below) const { return (home_.Path() / below).string(); }

 private:
  tidra::testing::ScratchFolder home_{"tidra-home"};
};

// One row per prefix, with the fields parted by bars, so that a mismatch prints as a readable
// line. The id is empty where the name is already the id or the name of the folder or file.
std::string Line(const FoundPrefix& p) {
  return p.source + "|" + p.name + "|" + p.id + "|" + p.path + "|" + std::to_string(p.registry_bytes) + "|" +
         (p.served ? "served" : "-");
}

TEST(PrefixFinderTest, FindsEachLaunchersPrefixesOnceUnderTheLauncherThatSaysMost) {
  const LauncherHomeFixture h;
  LauncherHome home = LauncherHome::At(h.Home().string());
  // WINEPREFIX leads to a prefix that Steam knows as well, here with a slash at the end. It must
  // appear once, under Steam, which can give its title.
  home.wineprefix = h / "games/SteamLibrary/steamapps/compatdata/292030/pfx/";  // a Steam prefix too
  const PrefixFinding found = FindPrefixes(home);

  std::vector<std::string> lines;
  for (const FoundPrefix& p : found.prefixes) lines.push_back(Line(p));
  // The order counts here as well as the contents. The prefix dotnet48 stands under lutris and not
  // under winetricks, though both lead to it; not-yet and compatdata/0 are absent because they
  // have no registry files.
  EXPECT_THAT(
      lines,
      ElementsAre(
          "wine|.wine||" + (h / ".wine") + "|100|-",
          "steam|1091500||" + (h / ".local/share/Steam/steamapps/compatdata/1091500/pfx") + "|130|-",
          "steam|The Witcher 3: \"Wild\" Hunt|292030|" + (h / "games/SteamLibrary/steamapps/compatdata/292030/pfx") +
              "|120|-",
          "steam-flatpak|Portal 2|620|" + (h / ".var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/compatdata/620/pfx") +
              "|140|-",
          "lutris|The Witcher 'Enhanced'|the-witcher-1700000000|" + (h / "Games/gog-witcher") + "|150|-",
          "lutris|dotnet-1700000001||" + (h / ".local/share/wineprefixes/dotnet48") + "|110|-",
          "bottles|Say \"hi\"\\ \t\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0|Gaming|" + (h / ".local/share/bottles/bottles/Gaming") +
              "|160|-",
          "bottles-flatpak|Office||" + (h / ".var/app/com.usebottles.bottles/data/bottles/bottles/Office") + "|170|-",
          "heroic|Fortnite||" + (h / "Games/Heroic/Prefixes/default/Fortnite") + "|180|-",
          "heroic|Hades||" + (h / "Games/Heroic/Prefixes/proton/Hades/pfx") + "|190|-",
          "playonlinux|Office2010||" + (h / ".PlayOnLinux/wineprefix/Office2010") + "|200|-"));

  // This has to be an ASSERT: with fewer than two warnings the indexing below would read past the
  // end.
  ASSERT_EQ(found.warnings.size(), 2u);
  EXPECT_EQ(found.warnings[0], "passed over " +
                                   (h / ".var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/libraryfolders.vdf") +
                                   ": line 4: a block is not closed");
  EXPECT_EQ(found.warnings[1],
            "passed over " + (h / ".config/heroic/GamesConfig/broken.json") + ": at byte 30: a } is missing");
}

// A launcher's file that cannot be read is named once, however many ways lead to it (Steam's
// root under ~/.steam/steam and under the data folder alike).
TEST(PrefixFinderTest, AFileThatCannotBeReadIsNamedOnce) {
  const testing::ScratchFolder home("tidra-home");
  const fs::path steam = home.Path() / ".local/share/Steam";
  // A brace needs a key before it, so the reader refuses this text at once.
  Write(steam / "steamapps/libraryfolders.vdf", std::string(100, '{'));
  fs::create_directories(home.Path() / ".steam");
  fs::create_directory_symlink(steam, home.Path() / ".steam/steam");
  const PrefixFinding found = FindPrefixes(LauncherHome::At(home.Path().string()));
  ASSERT_EQ(found.warnings.size(), 1u) << ::testing::PrintToString(found.warnings);
  EXPECT_THAT(found.warnings[0], HasSubstr("libraryfolders.vdf"));
}

TEST(PrefixFinderTest, TheXdgFoldersAreWhereTheLaunchersLook) {
  const LauncherHomeFixture h;
  MakePrefix(h.Home() / "data/wineprefixes/elsewhere", 50);
  MakePrefix(h.Home() / "data/bottles/bottles/Elsewhere", 60);
  MakePrefix(h.Home() / "pfx", 70);
  // The file gives no name, so the prefix is expected under "g", from the file name.
  Write(h.Home() / "config/lutris/games/g.yml", "game:\n  prefix: " + (h / "pfx") + "\n");
  LauncherHome home = LauncherHome::At(h.Home().string());
  // Set on the struct itself, these two replace the default .config and .local/share below the
  // home folder without touching the environment.
  home.config_home = h / "config";
  home.data_home = h / "data";
  std::vector<std::string> names;
  for (const FoundPrefix& p : FindPrefixes(home).prefixes) names.push_back(p.source + "|" + p.name);
  // Steam's own root is still reached through the link ~/.steam/steam, and the Flatpak folders
  // below .var do not move. What is known only from the default folders drops out: dotnet48,
  // gog-witcher, Gaming and Fortnite.
  EXPECT_THAT(names, ElementsAre("wine|.wine", "winetricks|elsewhere", "steam|1091500", "steam|The Witcher 3: \"Wild\" Hunt",
                                 "steam-flatpak|Portal 2", "lutris|g", "bottles|Elsewhere", "bottles-flatpak|Office",
                                 "heroic|Hades", "playonlinux|Office2010"));
}

TEST(PrefixFinderTest, APrefixThatWineServesIsMarked) {
  const LauncherHomeFixture h;
  // The server is held in a local so that it is still there when the finder looks. It stands on
  // .wine alone, hence the second prefix must stay unmarked.
  const testsupport::FakeServer server(h.Home() / ".wine");
  const PrefixFinding found = FindPrefixes(LauncherHome::At(h.Home().string()));
  ASSERT_FALSE(found.prefixes.empty());
  EXPECT_EQ(found.prefixes[0].path, h / ".wine");
  EXPECT_TRUE(found.prefixes[0].served);
  EXPECT_FALSE(found.prefixes[1].served);
}

// What one run of the command gave: its exit status and the text of its two output streams.
struct CliRun {
  int status;
  std::string out, err;
};

// tidra-cli prefixes in the scratch home, with nothing of the real one in the environment.
CliRun Prefixes(const LauncherHomeFixture& h, std::vector<std::string> args) {
  // The guards stand until the run is over, because the command takes its folders from the
  // environment. A variable given as nullopt is taken away, so prefixes of whoever runs the test
  // cannot get into the list.
  const tidra::testing::ScopedEnv home("HOME", h.Home().string());
  const tidra::testing::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
  const tidra::testing::ScopedEnv data("XDG_DATA_HOME", h / "data");  // read: holds only this
  const tidra::testing::ScopedEnv prefix("WINEPREFIX", std::nullopt);
  // The folder name holds a real tab, the very character that parts the columns of the text list.
  // A second call in the same test writes the same files again, which changes nothing.
  MakePrefix(h.Home() / "data/wineprefixes/Tab\there", 90);
  WineCliSystem system;
  std::ostringstream out, err;
  const int status = RunCli(args, system, out, err);
  return {status, out.str(), err.str()};
}

TEST(PrefixFinderTest, TidraCliListsThemAsTextAndAsJson) {
  const LauncherHomeFixture h;
  const CliRun text = Prefixes(h, {"prefixes"});
  EXPECT_EQ(text.status, 0);
  const std::string steam = h / ".local/share/Steam/steamapps/compatdata";
  // The tab in the folder name is shown as ? in both name and path, so the row still splits into
  // five columns: source, name, path, bytes and the served mark.
  EXPECT_THAT(text.out, ::testing::StartsWith("wine\t.wine\t" + (h / ".wine") + "\t100\t-\n"
                                              "winetricks\tTab?here\t" + (h / "data/wineprefixes/Tab?here") + "\t90\t-\n"
                                              "steam\t1091500\t" + steam + "/1091500/pfx\t130\t-\n"));
  EXPECT_THAT(text.out, HasSubstr("\nbottles-flatpak\tOffice\t"));
  // Ten rows: .wine, the one with the tab, two of Steam, one each of Steam's Flatpak, Lutris and
  // the Bottles Flatpak, two of Heroic and one of PlayOnLinux. The prefixes dotnet48 and Gaming
  // are missing because XDG_DATA_HOME points elsewhere.
  EXPECT_EQ(std::count(text.out.begin(), text.out.end(), '\n'), 10);
  EXPECT_THAT(text.err, HasSubstr("tidra-cli: warning: passed over "));

  const CliRun json = Prefixes(h, {"prefixes", "--json"});
  EXPECT_EQ(json.status, 0);
  // In JSON the tab is escaped as \t, so unlike in the text list the real name survives. An empty
  // id is left out: "path" follows "name" directly.
  EXPECT_THAT(json.out, ::testing::StartsWith(
                            "[\n  {\"source\": \"wine\", \"name\": \".wine\", \"path\": \"" + (h / ".wine") +
                            "\", \"registry_bytes\": 100, \"served\": false},\n"
                            "  {\"source\": \"winetricks\", \"name\": \"Tab\\there\", \"path\": \"" +
                            (h / "data/wineprefixes/Tab\\there") + "\", \"registry_bytes\": 90, \"served\": false},\n"));
  EXPECT_THAT(json.out, HasSubstr("{\"source\": \"bottles-flatpak\", \"name\": \"Office\""));
  EXPECT_THAT(json.out, HasSubstr("\"name\": \"The Witcher 3: \\\"Wild\\\" Hunt\""));
  EXPECT_THAT(json.out, ::testing::EndsWith("\"registry_bytes\": 200, \"served\": false}\n]\n"));
  // Warnings go to the error stream in both forms, so the standard output holds nothing but the
  // JSON.
  EXPECT_EQ(json.err, text.err);
}

TEST(PrefixFinderTest, JsonEscapesEveryNameItCanBe) {
  const tidra::testing::ScratchFolder home("tidra-home");
  // Names a bottle.yml can give: a quote, a backslash, control characters, non-ASCII and bytes
  // that are no UTF-8 at all.
  Write(home.Path() / ".local/share/bottles/bottles/B/bottle.yml",
        std::string("Name: \"q\\\" b\\\\ \x01\x1f\x7f \xE2\x82\xAC \xFF\"\n"));
  MakePrefix(home.Path() / ".local/share/bottles/bottles/B", 20);
  const tidra::testing::ScopedEnv h("HOME", home.Path().string());
  const tidra::testing::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
  const tidra::testing::ScopedEnv data("XDG_DATA_HOME", std::nullopt);
  const tidra::testing::ScopedEnv prefix("WINEPREFIX", std::nullopt);
  WineCliSystem system;
  std::ostringstream out, err;
  ASSERT_EQ(RunCli({"prefixes", "--json"}, system, out, err), 0) << err.str();
  EXPECT_EQ(out.str(), "[\n  {\"source\": \"bottles\", \"name\": \"q\\\" b\\\\ \\u0001\\u001f\\u007f \xE2\x82\xAC \xEF\xBF\xBD\", "
                       "\"path\": \"" + (home / ".local/share/bottles/bottles/B") +
                       "\", \"registry_bytes\": 20, \"served\": false}\n]\n");
}

TEST(PrefixFinderTest, NoPrefixIsAnEmptyList) {
  const tidra::testing::ScratchFolder home("tidra-home");
  const tidra::testing::ScopedEnv h("HOME", home.Path().string());
  const tidra::testing::ScopedEnv prefix("WINEPREFIX", std::nullopt);
  const tidra::testing::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
  const tidra::testing::ScopedEnv data("XDG_DATA_HOME", std::nullopt);
  WineCliSystem system;
  std::ostringstream out, err, json_out, json_err;
  // Finding nothing is no failure: the status is 0, the list is empty, and the remark goes to the
  // error stream.
  EXPECT_EQ(RunCli({"prefixes"}, system, out, err), 0);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "tidra-cli: no Wine prefix was found\n");
  EXPECT_EQ(RunCli({"prefixes", "--json"}, system, json_out, json_err), 0);
  // The JSON form still gives a complete document, an empty array rather than no output.
  EXPECT_EQ(json_out.str(), "[]\n");
}

}  // namespace
}  // namespace tidra::wine
