#pragma once
// The window's run over the real clean-ups on the in-memory registry, on the NT family: an empty
// and a kept key under HKEY_CURRENT_USER\Software, three countries, every box unticked. Tests
// tick what they run and read what the run left, saved and recorded.

#include <gtest/gtest.h>

#include <memory>

#include "core/app/cleanup_operations.h"
#include "core/app/setup.h"
#include "testing/fake_form_view.h"
#include "testing/fake_setup_platform.h"
#include "testing/registry_tree.h"

namespace tidra::testing {

class WindowRunFixture : public ::testing::Test, protected FakeSetupPlatform {
 protected:
  static constexpr const char* kCountries =
      "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\Country List";

  WindowRunFixture() {
    version.Set(kVerPlatformWin32Nt, 1);
    BuildTree(registry, Under("HKEY_CURRENT_USER\\Software", {"Empty", "Kept=v"}));
    BuildTree(registry, Under(kCountries, {"1=Name", "49\\Sub=x", "81"}));
    form = std::make_unique<TTidraMain>(view, platform);
    form->Guarded([this] { form->FormCreate(); });
    for (auto& [name, control] : view.controls) control.checked = false;
  }

  StoreCleanupOperations store_cleanup{registry};
  FakeTidraMainView view;
  SetupPlatform platform{version,  windows_directory, executable, arguments,
                         files,    processes,         restart,    dialogs,
                         loop,     registry,          store_cleanup, view.settings_host,
                         view.settings_files, backups,       user_files};
  std::unique_ptr<TTidraMain> form;
};

}  // namespace tidra::testing
