#include "ui/qt/main_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <array>
#include <limits>

#include "ui/qt/qt_text.h"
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

// The form's check boxes in creation order, each 17 pixels high.
struct CheckBoxSpec {
  QCheckBox* QtTidraMain::*field;
  const char* name;
  int left, top, width;
  const char* caption;  // UTF-8
  bool ticked;
};
const CheckBoxSpec kCheckBoxes[] = {
    {&QtTidraMain::UserSoftware, "UserSoftware", 8, 16, 328, "HKEY_CURRENT_USER\\Softwareの整理",
     true},
    {&QtTidraMain::MachineSoftware, "MachineSoftware", 8, 40, 328,
     "HKEY_LOCAL_MACHINE\\Softwareの整理", true},
    {&QtTidraMain::MSDOS, "MSDOS", 8, 64, 328, "MS-DOS用アプリケーション互換情報の削除", false},
    {&QtTidraMain::OldApplication, "OldApplication", 8, 88, 328,
     "旧バージョンのアプリケーション用パッチ情報の削除", false},
    {&QtTidraMain::Win16BadApplication, "Win16BadApplication", 8, 112, 328,
     "旧バージョンのアプリケーション(16bit)用互換情報の削除", false},
    {&QtTidraMain::Win32BadApplication, "Win32BadApplication", 8, 136, 328,
     "旧バージョンのアプリケーション(32bit)用互換情報の削除", false},
    {&QtTidraMain::TimeZone, "TimeZone", 8, 160, 185, "不要なタイムゾーン情報の削除", false},
    // MyTimeZone
    {&QtTidraMain::CountryList, "CountryList", 8, 184, 185, "不要な国情報の削除", false},
    // MyCountry
    {&QtTidraMain::InfoTips, "InfoTips", 8, 208, 328, "InfoTipの文字情報を除去する", false},
    {&QtTidraMain::CursorData, "CursorData", 8, 232, 328, "マウスカーソルのデザインデータを削除",
     false},
    {&QtTidraMain::UseOpt, "UseOpt", 24, 264, 137, "「/opt」も続けて実行", false},
};

QLabel* MakeLabel(QWidget* form, const char* name, int left, int top) {
  auto* label = new QLabel(Q("残す地域"), form);
  label->setObjectName(name);
  label->setGeometry(left, top, 48, 12);
  return label;
}

// Enter clicks the button only while it has the focus (the button sees to that itself), so
// neither is made the window's default.
TTovakButton* MakeButton(QWidget* form, const char* name, int left, const char* caption) {
  auto* button = new TTovakButton(Q(caption), form);
  button->setObjectName(name);
  button->setGeometry(left, 264, 75, 23);
  return button;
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
  setWindowTitle(QStringLiteral("Tidra"));
  setFixedSize(352, 293);
  move(192, 107);
  QFont font;
  font.setFamilies({Q("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic")});
  font.setPixelSize(12);
  font.setBold(false);
  font.setItalic(false);
  font.setUnderline(false);
  setFont(font);
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);

  // Creation order, which is also the order of the window's children.
  Label1 = MakeLabel(this, "Label1", 200, 162);
  Label2 = MakeLabel(this, "Label2", 200, 186);
  cbCancel = MakeButton(this, "cbCancel", 264, "終了");
  cbGO = MakeButton(this, "cbGO", 184, "実行");
  MakeCheckBoxes(0, 7);
  MyTimeZone = new QLineEdit(QStringLiteral("Tokyo"), this);
  MyTimeZone->setObjectName("MyTimeZone");
  MyTimeZone->setGeometry(256, 158, 80, 20);
  MyTimeZone->setMaxLength(std::numeric_limits<int>::max());
  TSingleLine::Apply(*MyTimeZone);
  MakeCheckBoxes(7, 8);
  MyCountry = new TSpEdit(this);
  MyCountry->setObjectName("MyCountry");
  MyCountry->setGeometry(256, 182, 81, 21);
  MyCountry->SetMaxLength(4);
  // The range first: SetValue clamps to it.
  MyCountry->SetMinValue(0);
  MyCountry->SetMaxValue(9999);
  MyCountry->SetValue(81);
  MakeCheckBoxes(8, std::size(kCheckBoxes));

  // Last, so that it stands after every control; the rest of its settings keep their defaults
  // (no size, no tag filter, the file beside the executable).
  AutoSave = new QtAutoIni(this, platform.settings_host, platform.settings_files);
  AutoSave->setObjectName("AutoSave");
  AutoSave->SetSection("Tidra");
  AutoSave->SetCheckControls(TCheckControls::All().Without(TCheckControl::ccListBox));
  AutoSave->SetCheckWinState(true);

  SetTabOrder();
}

void QtTidraMain::MakeCheckBoxes(std::size_t first, std::size_t end) {
  for (std::size_t i = first; i < end; ++i) {
    const CheckBoxSpec& spec = kCheckBoxes[i];
    auto* box = new QCheckBox(Q(spec.caption), this);
    box->setObjectName(spec.name);
    box->setGeometry(spec.left, spec.top, spec.width, 17);
    box->setChecked(spec.ticked);
    this->*spec.field = box;
  }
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
