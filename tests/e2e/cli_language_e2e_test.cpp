// The Linux tidra-cli as a process under a Japanese and an English locale: its lines for people
// follow LANG (the catalogue build/locale/ja/LC_MESSAGES/tidra.mo beside it), while what scripts
// read, the deletion lines, the JSON and the prefixes lines, stays byte for byte the same.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/sample_prefix.h"
#include "testing/scratch_folder.h"

namespace tidra {
namespace {

namespace fs = std::filesystem;
using testsupport::SamplePrefix;

struct Ran {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs tidra-cli with args in an environment of its own: only LANG (and HOME, PATH and
// WINEPREFIX, where one is given) set, so that neither LC_ALL nor LANGUAGE of the machine or of
// CTest decides the language.
Ran RunUnder(const std::string& lang, const std::vector<std::string>& args, const std::string& wineprefix = "") {
  const testing::ScratchFolder scratch("tidra-language");
  const fs::path out = scratch.Path() / "out.txt";
  const fs::path err = scratch.Path() / "err.txt";
  const pid_t child = fork();
  if (child == 0) {
    const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    std::vector<char*> argv = {const_cast<char*>(TIDRA_CLI)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const std::string lang_var = "LANG=" + lang;
    const std::string home_var = "HOME=" + scratch.Path().string();
    const std::string prefix_var = "WINEPREFIX=" + wineprefix;
    std::vector<char*> env = {const_cast<char*>(lang_var.c_str()), const_cast<char*>(home_var.c_str()),
                              const_cast<char*>("PATH=/usr/bin:/bin")};
    if (!wineprefix.empty()) env.push_back(const_cast<char*>(prefix_var.c_str()));
    env.push_back(nullptr);
    execve(TIDRA_CLI, argv.data(), env.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, testsupport::ReadBytes(out).value_or(""),
          testsupport::ReadBytes(err).value_or("")};
}

// The lines of text that start with prefix.
std::vector<std::string> LinesStarting(const std::string& text, const std::string& prefix) {
  std::vector<std::string> lines;
  for (const std::string& line : testsupport::SplitLines(text)) {
    if (line.starts_with(prefix)) lines.push_back(line);
  }
  return lines;
}

constexpr char kJapanese[] = "ja_JP.UTF-8";

TEST(CliLanguageTest, TheLinesForPeopleFollowLangAndTheDeletionLinesDoNot) {
  SamplePrefix prefix;
  const std::vector<std::string> args = {"--prefix", prefix.Dir().string(), "clean", "--all", "--dry-run"};
  const Ran english = RunUnder("C", args);
  const Ran japanese = RunUnder(kJapanese, args);
  ASSERT_EQ(english.status, 0) << english.err;
  ASSERT_EQ(japanese.status, 0) << japanese.err;

  const std::vector<std::string> deletions = LinesStarting(english.out, "- ");
  EXPECT_GT(deletions.size(), 100u);
  EXPECT_EQ(LinesStarting(japanese.out, "- "), deletions);
  // Besides the deletion lines, one summary line each, in the reader's language.
  const std::vector<std::string> english_lines = testsupport::SplitLines(english.out);
  const std::vector<std::string> japanese_lines = testsupport::SplitLines(japanese.out);
  ASSERT_EQ(english_lines.size(), deletions.size() + 1);
  ASSERT_EQ(japanese_lines.size(), deletions.size() + 1);
  EXPECT_TRUE(english_lines.back().ends_with(" would be deleted")) << english_lines.back();
  EXPECT_TRUE(japanese_lines.back().starts_with("キー ")) << japanese_lines.back();
  EXPECT_TRUE(japanese_lines.back().ends_with("を削除します (予行)")) << japanese_lines.back();
  EXPECT_EQ(english_lines.back().find("キー"), std::string::npos);
}

TEST(CliLanguageTest, HelpAndUsageErrorsAreJapaneseUnderAJapaneseLocale) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string english;   // in standard output for the help, else in standard error
    std::string japanese;
  };
  for (const Case& c : std::vector<Case>{
           {{"--help"}, 0, "Usage: tidra-cli [--prefix DIR] clean", "使い方: tidra-cli [--prefix DIR] clean"},
           {{"--help"}, 0, "Exit status: 0 done", "終了ステータス: 0 完了"},
           {{"clean", "--help"}, 0, "clean options, run in this order", "clean のオプション"},
           {{"frobnicate"}, 2, "tidra-cli: unknown command 'frobnicate'\nTry 'tidra-cli --help'.\n",
            "tidra-cli: 不明なコマンド 'frobnicate'\n'tidra-cli --help' で使い方を表示します。\n"},
           {{"clean"}, 2, "Try 'tidra-cli clean --help'.", "'tidra-cli clean --help' で使い方を表示します。"},
           {{"--prefix", "/nonexistent/tidra-prefix", "clean", "--all"}, 1,
            "The Wine prefix /nonexistent/tidra-prefix does not exist.",
            "Wine プレフィックス /nonexistent/tidra-prefix はありません。"},
       }) {
    for (const auto& [lang, expected] : {std::pair<std::string, std::string>{"C", c.english},
                                         std::pair<std::string, std::string>{kJapanese, c.japanese}}) {
      const Ran run = RunUnder(lang, c.args);
      EXPECT_EQ(run.status, c.status) << c.args.front() << " under " << lang << ": " << run.err;
      const std::string& shown = c.status == 0 ? run.out : run.err;
      EXPECT_NE(shown.find(expected), std::string::npos) << "under " << lang << ":\n" << shown;
    }
  }
}

TEST(CliLanguageTest, WhatScriptsReadIsTheSameInEveryLanguage) {
  SamplePrefix prefix;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--prefix", prefix.Dir().string(), "export", "HKEY_CURRENT_USER\\Software\\Wine"},
        std::vector<std::string>{"prefixes", "--json"}, std::vector<std::string>{"prefixes"},
        std::vector<std::string>{"--version"}}) {
    const Ran english = RunUnder("C", args, prefix.Dir().string());
    const Ran japanese = RunUnder(kJapanese, args, prefix.Dir().string());
    EXPECT_EQ(english.status, 0) << args.back() << ": " << english.err;
    EXPECT_EQ(japanese.status, 0) << args.back() << ": " << japanese.err;
    EXPECT_FALSE(english.out.empty()) << args.back();
    EXPECT_EQ(japanese.out, english.out) << args.back();
  }
  // Several prefixes: each one's deletion lines follow a line "prefix DIR" in every language.
  SamplePrefix other;
  const std::vector<std::string> many = {"--prefix", prefix.Dir().string(), "--prefix", other.Dir().string(),
                                         "clean",    "--all",               "--dry-run"};
  const Ran english = RunUnder("C", many);
  const Ran japanese = RunUnder(kJapanese, many);
  const std::vector<std::string> heads = {"prefix " + prefix.Dir().string(), "prefix " + other.Dir().string()};
  EXPECT_EQ(LinesStarting(english.out, "prefix /"), heads);
  EXPECT_EQ(LinesStarting(japanese.out, "prefix /"), heads);
  EXPECT_EQ(LinesStarting(japanese.out, "- "), LinesStarting(english.out, "- "));
}

}  // namespace
}  // namespace tidra
