#pragma once
// The main window on Qt Widgets: the form's controls made as the form describes them, adapted to
// the view that the window's logic (core/app/setup.h) works through, and the toolkit's events
// handed to its handlers through the one guard.

#include <QWidget>

#include "core/app/setup.h"
#include "ui/qt/qt_auto_ini.h"
#include "ui/qt/sp_edit.h"
#include "ui/qt/tovak_button.h"

class QCheckBox;
class QCloseEvent;
class QLabel;
class QLineEdit;

namespace tidra {

class QtTidraMainView;

class QtTidraMain : public QWidget, public TTidraMain {
  Q_OBJECT

 public:
  // Creates every control in its built-in state, then runs FormCreate under the handler guard.
  explicit QtTidraMain(SetupPlatform& platform, QWidget* parent = nullptr);
  ~QtTidraMain() override;

  // Components, in declared order; the window owns them.
  TTovakButton* cbCancel = nullptr;
  TTovakButton* cbGO = nullptr;
  QCheckBox* UserSoftware = nullptr;
  QCheckBox* MachineSoftware = nullptr;
  QtAutoIni* AutoSave = nullptr;
  QCheckBox* MSDOS = nullptr;
  QCheckBox* OldApplication = nullptr;
  QCheckBox* Win16BadApplication = nullptr;
  QCheckBox* Win32BadApplication = nullptr;
  QCheckBox* TimeZone = nullptr;
  QLineEdit* MyTimeZone = nullptr;
  QLabel* Label1 = nullptr;
  QCheckBox* CountryList = nullptr;
  QLabel* Label2 = nullptr;
  TSpEdit* MyCountry = nullptr;
  QCheckBox* InfoTips = nullptr;
  QCheckBox* CursorData = nullptr;
  QCheckBox* UseOpt = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QtTidraMain(SetupPlatform& platform, QWidget* parent, std::unique_ptr<QtTidraMainView> view);
  void CreateComponents(SetupPlatform& platform);
  void SetTabOrder();

  std::unique_ptr<QtTidraMainView> view_;
};

}  // namespace tidra
