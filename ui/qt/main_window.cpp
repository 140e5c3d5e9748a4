/*
 * Builds the setup window from the component table and connects it to the logic in TTidraMain,
 * which sees the form only through a view that looks controls up by name. Construction has a fixed
 * order: the view first, then the base classes, the widgets, the button connections and finally
 * FormCreate. An objectName serves both as the key for lookups and as the key under which AutoSave
 * stores a value, so the names in the table must match those the code asks for.
 */
#include "ui/qt/main_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <algorithm>
#include <array>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "core/app/form_view.h"
#include "core/app/main_form_layout.h"
#include "core/text/exception.h"
#include "ui/qt/qt_text.h"
#include "ui/qt/qt_ui.h"
#include "ui/qt/single_line.h"

namespace tidra {

namespace {

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }
QString Q(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// The form's control of that name and type; a name the form does not have raises.
template <typename Control>
Control& Named(const QtTidraMain& window, std::string_view name) {
  // Only direct children of the window are searched, and the type has to fit too: a label's name
  // asked for as a QCheckBox raises just as an unknown name does.
  auto* control = window.findChild<Control*>(Q(name), Qt::FindDirectChildrenOnly);
  if (control == nullptr) throw Exception("the form has no such control: " + std::string(name));
  return *control;
}

}  // namespace

// The window's controls by name, which the core makes the logic's view of the form from.
class QtTidraMainView : public FormControls {
 public:
  // Does no more than bind the reference, because it runs before the window itself is constructed;
  // the window must not be used here.
  explicit QtTidraMainView(QtTidraMain& window) : window_(window) {}

  bool Checked(std::string_view name) override {
    return Named<QCheckBox>(window_, name).isChecked();
  }
  void HideControl(std::string_view name) override { Named<QWidget>(window_, name).hide(); }
  std::string Text(std::string_view name) override {
    return FromQString(Named<QLineEdit>(window_, name).text());
  }
  std::int32_t Value(std::string_view name) override {
    return Named<TSpEdit>(window_, name).Value();
  }
  // The pointer is set near the end of CreateComponents, so this may be called only after that.
  TAutoIni& AutoSave() override { return *window_.AutoSave; }
  void HideForm() override { window_.hide(); }

 private:
  QtTidraMain& window_;

 public:
  FormView view{*this, MainFormComponents()};
};

// The base TTidraMain needs the view, but bases are initialised before members, so view_ cannot
// supply it yet. The view is therefore made as an argument, used for the base, and then moved into
// view_.
QtTidraMain::QtTidraMain(SetupPlatform& platform, QWidget* parent)
    : QtTidraMain(platform, parent, std::make_unique<QtTidraMainView>(*this)) {}

QtTidraMain::QtTidraMain(SetupPlatform& platform, QWidget* parent,
                         std::unique_ptr<QtTidraMainView> view)
    : QWidget(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                  Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      TTidraMain(view->view, platform),
      view_(std::move(view)) {
  // Comes before the connections, which need the button pointers, and before FormCreate, since the
  // view can find only controls that exist.
  CreateComponents(platform);
  connect(cbGO, &TTovakButton::clicked, this, [this] { Guarded([this] { cbGOClick(); }); });
  connect(cbCancel, &TTovakButton::clicked, this,
          [this] { Guarded([this] { cbCancelClick(); }); });
  Guarded([this] { FormCreate(); });
}

// Defined here because the unique_ptr needs the complete QtTidraMainView to delete it, and that
// class is defined only in this source.
QtTidraMain::~QtTidraMain() = default;

void QtTidraMain::CreateComponents(SetupPlatform& platform) {
  // AutoSave puts this name in front of its position keys, so changing it makes saved positions
  // unreachable.
  setObjectName("TidraMain");
  setWindowTitle(Q(kFormCaption));
  setWindowIcon(TidraIcon());
  setFixedSize(kFormClientWidth, kFormClientHeight);
  // A starting position only; loading the settings moves the window again.
  move(kFormLeft, kFormTop);
  QFont font;
  font.setFamilies({Q(kFormFontFace), QStringLiteral("IPAPGothic")});
  font.setPixelSize(kFormFontPixels);
  font.setBold(false);
  font.setItalic(false);
  font.setUnderline(false);
  setFont(font);
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);

  // Creation order, which is also the order of the window's children.
  for (const FormComponentLayout& component : MainFormComponents()) {
    QWidget* made = nullptr;
    switch (component.kind) {
      case FormComponentKind::kLabel:
        // Any label not called Label1 lands in Label2, so a third label in the table would
        // overwrite that pointer. The buttons below follow the same pattern.
        made = (component.name == std::string_view("Label1") ? Label1 : Label2) =
            new QLabel(Q(component.caption), this);
        break;
      case FormComponentKind::kButton:
        // Enter clicks the button only while it has the focus (the button sees to that itself),
        // so neither is made the window's default.
        made = (component.name == std::string_view("cbGO") ? cbGO : cbCancel) =
            new TTovakButton(Q(component.caption), this);
        break;
      case FormComponentKind::kCheckBox: {
        auto* box = new QCheckBox(Q(component.caption), this);
        box->setChecked(component.ticked);
        // Only this box has a member of its own; the others are reached by name through CheckBox
        // or the view.
        if (component.name == std::string_view("UseOpt")) UseOpt = box;
        made = box;
        break;
      }
      case FormComponentKind::kEdit:
        MyTimeZone = new QLineEdit(Q(component.caption), this);
        // Lifts the limit of 32767 characters that QLineEdit starts with.
        MyTimeZone->setMaxLength(std::numeric_limits<int>::max());
        TSingleLine::Apply(*MyTimeZone);
        made = MyTimeZone;
        break;
      case FormComponentKind::kSpinEdit:
        MyCountry = new TSpEdit(this);
        MyCountry->SetMaxLength(kCountryMaxLength);
        // The range first: SetValue clamps to it.
        MyCountry->SetMinValue(kCountryMin);
        MyCountry->SetMaxValue(kCountryMax);
        MyCountry->SetValue(kCountryValue);
        made = MyCountry;
        break;
    }
    // Has to be set before SetTabOrder runs, which finds the widgets by this name.
    made->setObjectName(component.name);
    made->setGeometry(component.left, component.top, component.width, component.height);
  }

  // Last, so that it stands after every control; the rest of its settings keep their defaults
  // (no size, no tag filter, the file beside the executable).
  AutoSave = new QtAutoIni(this, platform.settings_host, platform.settings_files);
  AutoSave->setObjectName("AutoSave");
  // Being set, it keeps ResolveStorage from using the executable's name as the section.
  AutoSave->SetSection("Tidra");
  // Clears bit 4 of the full mask, 0xFF to 0xEF, so list boxes are not stored.
  AutoSave->SetCheckControls(TCheckControls::All().Without(TCheckControl::ccListBox));
  // Requires a top-level window, which the Qt::Dialog flag guarantees even when a parent is given.
  // Size stays out of it, as the window is fixed in size.
  AutoSave->SetCheckWinState(true);

  SetTabOrder();
}

// The form's tab order, as its description gives it.
void QtTidraMain::SetTabOrder() {
  std::vector<const FormComponentLayout*> order;
  for (const FormComponentLayout& component : MainFormComponents()) {
    // A negative number marks a component without a place in the tab order.
    if (component.tab_order >= 0) order.push_back(&component);
  }
  std::sort(order.begin(), order.end(),
            [](const auto* a, const auto* b) { return a->tab_order < b->tab_order; });
  // Each call places the second widget right after the first, so the pairs have to run in
  // ascending order: A, B, C gives (A, B) and then (B, C). With fewer than two entries nothing is
  // done.
  for (std::size_t i = 1; i < order.size(); ++i) {
    setTabOrder(&Named<QWidget>(*this, order[i - 1]->name), &Named<QWidget>(*this, order[i]->name));
  }
}

// Returns null for an unknown name, unlike Named, which raises; callers have to check.
QCheckBox* QtTidraMain::CheckBox(std::string_view name) const {
  return findChild<QCheckBox*>(Q(name), Qt::FindDirectChildrenOnly);
}

// CloseQuery decides whether the window may close; ignoring the event keeps it open. HideForm does
// not pass through here, since hiding a widget sends no close event.
void QtTidraMain::closeEvent(QCloseEvent* event) {
  if (CloseQuery()) {
    event->accept();
  } else {
    event->ignore();
  }
}

}  // namespace tidra
