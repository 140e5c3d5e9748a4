#include "ui/qt/main_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <array>
#include <limits>
#include <string_view>
#include <utility>

#include "core/app/main_form_layout.h"
#include "ui/qt/qt_text.h"
#include "ui/qt/qt_ui.h"
#include "ui/qt/single_line.h"

namespace tidra {

// The window's controls as the logic's view of the form.
class QtTidraMainView : public TTidraMainView {
 public:
  explicit QtTidraMainView(QtTidraMain& window) : window_(window) {}

  CheckBoxView& UserSoftware() override { return boxes_[0]; }
  CheckBoxView& MachineSoftware() override { return boxes_[1]; }
  CheckBoxView& MSDOS() override { return boxes_[2]; }
  CheckBoxView& OldApplication() override { return boxes_[3]; }
  CheckBoxView& Win16BadApplication() override { return boxes_[4]; }
  CheckBoxView& Win32BadApplication() override { return boxes_[5]; }
  CheckBoxView& TimeZone() override { return boxes_[6]; }
  EditView& MyTimeZone() override { return time_zone_; }
  CheckBoxView& CountryList() override { return boxes_[7]; }
  SpinEditView& MyCountry() override { return country_; }
  CheckBoxView& InfoTips() override { return boxes_[8]; }
  CheckBoxView& CursorData() override { return boxes_[9]; }
  CheckBoxView& UseOpt() override { return boxes_[10]; }
  TAutoIni& AutoSave() override { return *window_.AutoSave; }
  void Hide() override { window_.hide(); }

 private:
  class Box : public CheckBoxView {
   public:
    Box(QtTidraMain& window, QCheckBox* QtTidraMain::*box) : window_(window), box_(box) {}
    bool Checked() override { return (window_.*box_)->isChecked(); }
    void Hide() override { (window_.*box_)->hide(); }

   private:
    QtTidraMain& window_;
    QCheckBox* QtTidraMain::*box_;
  };
  class TimeZoneField : public EditView {
   public:
    explicit TimeZoneField(QtTidraMain& window) : window_(window) {}
    std::string Text() override { return FromQString(window_.MyTimeZone->text()); }

   private:
    QtTidraMain& window_;
  };
  class CountryField : public SpinEditView {
   public:
    explicit CountryField(QtTidraMain& window) : window_(window) {}
    std::int32_t Value() override { return window_.MyCountry->Value(); }

   private:
    QtTidraMain& window_;
  };

  QtTidraMain& window_;
  std::array<Box, 11> boxes_{{
      {window_, &QtTidraMain::UserSoftware},
      {window_, &QtTidraMain::MachineSoftware},
      {window_, &QtTidraMain::MSDOS},
      {window_, &QtTidraMain::OldApplication},
      {window_, &QtTidraMain::Win16BadApplication},
      {window_, &QtTidraMain::Win32BadApplication},
      {window_, &QtTidraMain::TimeZone},
      {window_, &QtTidraMain::CountryList},
      {window_, &QtTidraMain::InfoTips},
      {window_, &QtTidraMain::CursorData},
      {window_, &QtTidraMain::UseOpt},
  }};
  TimeZoneField time_zone_{window_};
  CountryField country_{window_};
};

namespace {

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// The check box fields by their names on the form.
QCheckBox* QtTidraMain::*CheckBoxField(std::string_view name) {
  static const std::pair<std::string_view, QCheckBox* QtTidraMain::*> kFields[] = {
      {"UserSoftware", &QtTidraMain::UserSoftware},
      {"MachineSoftware", &QtTidraMain::MachineSoftware},
      {"MSDOS", &QtTidraMain::MSDOS},
      {"OldApplication", &QtTidraMain::OldApplication},
      {"Win16BadApplication", &QtTidraMain::Win16BadApplication},
      {"Win32BadApplication", &QtTidraMain::Win32BadApplication},
      {"TimeZone", &QtTidraMain::TimeZone},
      {"CountryList", &QtTidraMain::CountryList},
      {"InfoTips", &QtTidraMain::InfoTips},
      {"CursorData", &QtTidraMain::CursorData},
      {"UseOpt", &QtTidraMain::UseOpt},
  };
  for (const auto& [field_name, field] : kFields)
    if (name == field_name) return field;
  return nullptr;
}

}  // namespace

QtTidraMain::QtTidraMain(SetupPlatform& platform, QWidget* parent)
    : QtTidraMain(platform, parent, std::make_unique<QtTidraMainView>(*this)) {}

QtTidraMain::QtTidraMain(SetupPlatform& platform, QWidget* parent,
                         std::unique_ptr<QtTidraMainView> view)
    : QWidget(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                  Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      TTidraMain(*view, platform),
      view_(std::move(view)) {
  CreateComponents(platform);
  connect(cbGO, &TTovakButton::clicked, this, [this] { Guarded([this] { cbGOClick(); }); });
  connect(cbCancel, &TTovakButton::clicked, this,
          [this] { Guarded([this] { cbCancelClick(); }); });
  Guarded([this] { FormCreate(); });
}

QtTidraMain::~QtTidraMain() = default;

void QtTidraMain::CreateComponents(SetupPlatform& platform) {
  setObjectName("TidraMain");
  setWindowTitle(Q(kFormCaption));
  setWindowIcon(TidraIcon());
  setFixedSize(kFormClientWidth, kFormClientHeight);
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
        this->*CheckBoxField(component.name) = box;
        made = box;
        break;
      }
      case FormComponentKind::kEdit:
        MyTimeZone = new QLineEdit(Q(component.caption), this);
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
    made->setObjectName(component.name);
    made->setGeometry(component.left, component.top, component.width, component.height);
  }

  // Last, so that it stands after every control; the rest of its settings keep their defaults
  // (no size, no tag filter, the file beside the executable).
  AutoSave = new QtAutoIni(this, platform.settings_host, platform.settings_files);
  AutoSave->setObjectName("AutoSave");
  AutoSave->SetSection("Tidra");
  AutoSave->SetCheckControls(TCheckControls::All().Without(TCheckControl::ccListBox));
  AutoSave->SetCheckWinState(true);

  SetTabOrder();
}

// The six upper check boxes, the two buttons, then the rest from top to bottom.
void QtTidraMain::SetTabOrder() {
  QWidget* const order[] = {UserSoftware, MachineSoftware, MSDOS,      OldApplication,
                            Win16BadApplication, Win32BadApplication, cbGO, cbCancel,
                            TimeZone,     MyTimeZone,      CountryList, MyCountry,
                            InfoTips,     CursorData,      UseOpt};
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

void QtTidraMain::closeEvent(QCloseEvent* event) {
  if (CloseQuery()) {
    event->accept();
  } else {
    event->ignore();
  }
}

}  // namespace tidra
