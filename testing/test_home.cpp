// Linked into every test program: before any test runs, the user's settings and state folders
// are the build's own, so that no test reads the keep list or writes the history of the person
// who runs the tests, whatever their environment says. A test that needs others sets its own.

#include <stdlib.h>

namespace {

const bool kTestHome = [] {
  setenv("XDG_CONFIG_HOME", TIDRA_TEST_HOME "/config", 1);
  setenv("XDG_STATE_HOME", TIDRA_TEST_HOME "/state", 1);
  return true;
}();

}  // namespace
