#pragma once
// What every system's keep-list-and-history files do, run by each system's tests against its own
// folders: reading what is there or not, replacing whole, appending whole lines after a broken one.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/platform/user_files.h"
#include "core/text/exception.h"

namespace tidra::testing {

// folder: an empty scratch folder; sep: the system's separator.
inline void CheckUserFiles(UserFiles& files, const std::string& folder, const std::string& sep) {
  const std::string deep = folder + sep + "a" + sep + "b" + sep + "keep.txt";
  EXPECT_EQ(files.ReadIfThere(deep), std::nullopt) << "nothing there, not even the folders";

  files.Replace(deep, "HKEY_CURRENT_USER\\Software\\Mine\n");
  EXPECT_EQ(files.ReadIfThere(deep), "HKEY_CURRENT_USER\\Software\\Mine\n") << "the folders are made";
  files.Replace(deep, "");
  EXPECT_EQ(files.ReadIfThere(deep), "") << "an empty file is there, and empty";

  EXPECT_THROW(files.ReadIfThere(folder + sep + "a"), Exception) << "a folder is no file to read";

  struct Case {
    const char* name;
    std::optional<std::string> before;  // nullopt: no file
    std::string after;                  // once "{\"run\":2}" is appended
  };
  const Case cases[] = {
      {"no file", std::nullopt, "{\"run\":2}\n"},
      {"an empty file", "", "{\"run\":2}\n"},
      {"a whole line", "{\"run\":1}\n", "{\"run\":1}\n{\"run\":2}\n"},
      {"a line cut short", "{\"run\":1}\n{\"ru", "{\"run\":1}\n{\"ru\n{\"run\":2}\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder + sep + "state" + std::to_string(++n) + sep + "history.jsonl";
    if (c.before) files.Replace(path, *c.before);
    files.AppendLine(path, "{\"run\":2}");
    EXPECT_EQ(files.ReadIfThere(path), c.after);
  }
}

}  // namespace tidra::testing
