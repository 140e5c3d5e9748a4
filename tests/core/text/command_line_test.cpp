/*
 * Splits command lines into arguments and compares the resulting lists, quotes and blanks
 * included.
 */
#include "core/text/command_line.h"

#include <gmock/gmock.h>

namespace tidra {
namespace {

using ::testing::ElementsAre;

TEST(SplitCommandLineTest, SplitsAtBlanksAndGroupsQuotes) {
  EXPECT_THAT(SplitCommandLine("C:\\WINDOWS\\COMMAND\\scanreg /fix"),
              ElementsAre("C:\\WINDOWS\\COMMAND\\scanreg", "/fix"));
  EXPECT_THAT(SplitCommandLine("\"C:\\Program Files\\tidra\" msg"),
              ElementsAre("C:\\Program Files\\tidra", "msg"));
  // Quotes join what touches them: b, "c d" and e form one argument. Outer blanks add none.
  EXPECT_THAT(SplitCommandLine("  a\tb\"c d\"e  "), ElementsAre("a", "bc de"));
  EXPECT_THAT(SplitCommandLine("x \"\""), ElementsAre("x", ""));
  EXPECT_THAT(SplitCommandLine(""), ElementsAre());
}

}  // namespace
}  // namespace tidra
