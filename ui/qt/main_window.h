#pragma once
// The main window on Qt Widgets: the form's controls made as the form describes them, adapted to
// the view that the window's logic (core/app/setup.h) works through, and the toolkit's events
// handed to its handlers through the one guard.

#include <QWidget>
#include <string_view>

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

  // The check box of that name on the form (a clean-up's, or UseOpt); null when there is none.
  QCheckBox* CheckBox(std::string_view name) const;

  // Components, in declared order, but for the clean-ups' check boxes, which CheckBox finds by
  // name; the window owns them.
  TTovakButton* cbCancel = nullptr;
  TTovakButton* cbGO = nullptr;
  QtAutoIni* AutoSave = nullptr;
  QLineEdit* MyTimeZone = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  TSpEdit* MyCountry = nullptr;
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
