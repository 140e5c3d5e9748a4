#pragma once
// TAutoIni on a Qt form: the component as a QObject child of the form (QtAutoIni), and the walk
// of the form's widgets that TAutoIni's rules run over.
//
// The kinds of control and the Qt widgets that play them (the first kind that fits is taken):
//   ccEdit         QLineEdit and its subclasses (so the spin edit): its text
//   ccCheckBox     QCheckBox: checked (the partial state counts as unchecked)
//   ccRadioButton  QRadioButton: checked; loading true unchecks its auto-exclusive siblings
//   ccRadioGroup   QGroupBox with at least one QRadioButton child: the index of the checked one
//                  among its radio button children, -1 for none. A group box without radio
//                  buttons is a plain container.
//   ccListBox      QListWidget: its current row, -1 for none
//   ccComboBox     QComboBox: its current index, -1 for none
//   ccColor        TShape (ui/qt/shape.h): its brush colour
//   ccHotKey       QKeySequenceEdit: the first key of the sequence as a Windows hot-key code
//                  (virtual-key code in the low byte, 8192 Shift, 16384 Ctrl, 32768 Alt); letters,
//                  digits, F1-F24, the editing and arrow keys, Space, Tab, Return, Escape and
//                  Backspace are known, any other key is stored as 0 (none)
// A widget's Name is its objectName, its tag its dynamic property "Tag" (int; 0 when absent).
//
// Children are visited in QObject::children() order, which is creation order unless raise() or
// stackUnder() moved a widget; Qt has no split into windowless and windowed children, so every
// widget counts as windowed. Non-widget children (layouts, this component) and windows parented
// to the form (dialogs) are passed over.
//
// The form is the owner (the QObject parent) when it is a window: its position is the frame's
// (pos()/move()), its size the client size (width()/height()/resize()), so a saved size comes
// back as it was.

#include <QObject>

#include "core/settings/auto_ini.h"

class QWidget;

namespace tidra {

class QtAutoIni : public QObject, private ControlWalker, public TAutoIni {
  Q_OBJECT

 public:
  // owner: the form, which owns the component as its QObject child. host and fs outlive it.
  QtAutoIni(QObject* owner, AutoIniHost& host, FileSystem& fs);
  ~QtAutoIni() override;

 private:
  std::unique_ptr<FormControl> Owner() override;
  FormWindow* Form() override;

  std::unique_ptr<FormWindow> form_;
};

}  // namespace tidra
