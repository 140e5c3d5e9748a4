/*
 * Checks that ApplicationTitle takes the file name from a path, cuts it at the first full stop and
 * lower-cases the letters after the first, which keeps its case.
 */
#include "core/app/application_title.h"

#include <gtest/gtest.h>

#include "core/text/cp932.h"

namespace tidra {
namespace {

TEST(ApplicationTitleTest, NameUpToTheFirstFullStopRestInLowerCase) {
  struct Case {
    const char* path;
    const char* title;
  };
  // The full stop in dir.d cuts nothing, as the folder goes first.
  const Case cases[] = {
      {"C:\\TIDRA\\TIDRA.EXE", "Tidra"},
      {"Z:\\work\\build\\tidra", "tidra"},
      {"/usr/bin/Tidra", "Tidra"},
      {"C:\\x\\SETUP.OLD.EXE", "Setup"},
      {"aBC", "abc"},
      {"C:\\dir.d\\NoExt", "Noext"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ApplicationTitle(c.path), c.title) << c.path;
  }
  // A double-byte character keeps its bytes, its trail byte included.
  const std::string name = Utf8ToCp932("表ABC.EXE");
  EXPECT_EQ(ApplicationTitle(name), Utf8ToCp932("表abc"));
}

}  // namespace
}  // namespace tidra
