#pragma once
// Stands in for TAutoIni (persistence/auto_ini.h) until the window is wired to it: the component
// the window owns as "AutoSave", with the same settings, whose SaveSettings and LoadSettings do
// nothing beyond calling the hooks that tests set (shared by every instance, so that the calls
// made while the window is being created are seen too).

#include <QObject>
#include <cstdint>
#include <functional>
#include <string>

namespace tidra {

class AutoSaveStandIn : public QObject {
 public:
  explicit AutoSaveStandIn(QObject* owner) : QObject(owner) {}

  std::string Section;
  std::uint8_t CheckControls = 0xFF;  // bit n: the control kind of ordinal n
  bool CheckWinState = false;
  bool CheckWinSize = false;
  bool CheckTag = false;
  std::int32_t EnableTag = 0;
  bool MakeIniWinDir = false;
  std::string AIniFileName;

  void SaveSettings() {
    if (on_save) on_save();
  }
  void LoadSettings() {
    if (on_load) on_load();
  }

  static inline std::function<void()> on_save;
  static inline std::function<void()> on_load;
};

}  // namespace tidra
