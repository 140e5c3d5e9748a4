#include "ui/qt/main_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <exception>
#include <limits>

#include "core/app/cleanup_operations.h"
#include "core/app/cleanup_steps.h"
#include "ui/qt/single_line.h"
#include "core/platform/file_system.h"
#include "core/platform/system.h"
#include "core/platform/ui.h"
#include "core/platform/windows_directory.h"
#include "core/registry/winutil.h"
#include "core/text/compare.h"
#include "core/text/cp932.h"
#include "core/text/line_list.h"

namespace tidra {

namespace {

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

QCheckBox* MakeCheckBox(QWidget* form, const char* name, int left, int top, int width,
                        const char* caption, bool ticked) {
  auto* box = new QCheckBox(Q(caption), form);
  box->setObjectName(name);
  box->setGeometry(left, top, width, 17);
  box->setChecked(ticked);
  return box;
}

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

TTidraMain::TTidraMain(SetupPlatform& platform, QWidget* parent)
    : QWidget(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                  Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      platform_(platform) {
  CreateComponents();
  Guarded([this] { FormCreate(); });
}

TTidraMain::~TTidraMain() = default;

void TTidraMain::CreateComponents() {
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
  UserSoftware = MakeCheckBox(this, "UserSoftware", 8, 16, 328,
                              "HKEY_CURRENT_USER\\Softwareの整理", true);
  MachineSoftware = MakeCheckBox(this, "MachineSoftware", 8, 40, 328,
                                 "HKEY_LOCAL_MACHINE\\Softwareの整理", true);
  MSDOS = MakeCheckBox(this, "MSDOS", 8, 64, 328, "MS-DOS用アプリケーション互換情報の削除", false);
  OldApplication = MakeCheckBox(this, "OldApplication", 8, 88, 328,
                                "旧バージョンのアプリケーション用パッチ情報の削除", false);
  Win16BadApplication = MakeCheckBox(this, "Win16BadApplication", 8, 112, 328,
                                     "旧バージョンのアプリケーション(16bit)用互換情報の削除", false);
  Win32BadApplication = MakeCheckBox(this, "Win32BadApplication", 8, 136, 328,
                                     "旧バージョンのアプリケーション(32bit)用互換情報の削除", false);
  TimeZone = MakeCheckBox(this, "TimeZone", 8, 160, 185, "不要なタイムゾーン情報の削除", false);
  MyTimeZone = new QLineEdit(QStringLiteral("Tokyo"), this);
  MyTimeZone->setObjectName("MyTimeZone");
  MyTimeZone->setGeometry(256, 158, 80, 20);
  MyTimeZone->setMaxLength(std::numeric_limits<int>::max());
  TSingleLine::Apply(*MyTimeZone);
  CountryList = MakeCheckBox(this, "CountryList", 8, 184, 185, "不要な国情報の削除", false);
  MyCountry = new TSpEdit(this);
  MyCountry->setObjectName("MyCountry");
  MyCountry->setGeometry(256, 182, 81, 21);
  MyCountry->SetMaxLength(4);
  // The range first: SetValue clamps to it.
  MyCountry->SetMinValue(0);
  MyCountry->SetMaxValue(9999);
  MyCountry->SetValue(81);
  InfoTips = MakeCheckBox(this, "InfoTips", 8, 208, 328, "InfoTipの文字情報を除去する", false);
  CursorData = MakeCheckBox(this, "CursorData", 8, 232, 328,
                            "マウスカーソルのデザインデータを削除", false);
  UseOpt = MakeCheckBox(this, "UseOpt", 24, 264, 137, "「/opt」も続けて実行", false);

  // Last, so that it stands after every control; the rest of its settings keep their defaults
  // (no size, no tag filter, the file beside the executable).
  AutoSave = new QtAutoIni(this, platform_.settings_host, platform_.settings_files);
  AutoSave->setObjectName("AutoSave");
  AutoSave->SetSection("Tidra");
  AutoSave->SetCheckControls(TCheckControls::All().Without(TCheckControl::ccListBox));
  AutoSave->SetCheckWinState(true);

  // Tab order: the six upper check boxes, the two buttons, then the rest from top to bottom.
  QWidget* tab_order[] = {UserSoftware, MachineSoftware, MSDOS,      OldApplication,
                          Win16BadApplication, Win32BadApplication, cbGO, cbCancel,
                          TimeZone,     MyTimeZone,      CountryList, MyCountry,
                          InfoTips,     CursorData,      UseOpt};
  for (std::size_t i = 1; i < std::size(tab_order); ++i) {
    setTabOrder(tab_order[i - 1], tab_order[i]);
  }

  connect(cbGO, &TTovakButton::clicked, this, [this] { Guarded([this] { cbGOClick(); }); });
  connect(cbCancel, &TTovakButton::clicked, this,
          [this] { Guarded([this] { cbCancelClick(); }); });
}

template <typename Handler>
bool TTidraMain::Guarded(Handler&& handler) {
  try {
    handler();
    return true;
  } catch (const std::exception& e) {
    platform_.dialogs.ReportError(e.what());
  } catch (...) {
    platform_.dialogs.ReportError(Utf8ToCp932("予期しないエラーが発生しました"));
  }
  return false;
}

void TTidraMain::FormCreate() {
  OsVersionInfoA info{};
  info.dwOSVersionInfoSize = sizeof info;
  platform_.version.GetVersionExA(info);  // a failed query leaves the zeros
  IsNT = info.dwPlatformId == kVerPlatformWin32Nt;
  IsMe = info.dwMinorVersion >= 90;
  if (IsMe || IsNT) UseOpt->hide();

  AutoexecPath = GetWindowsDir(platform_.windows_directory).substr(0, 3) + "AUTOEXEC.BAT";

  if (platform_.arguments.FirstArgument() == "msg") FinishRegistryCheck();

  AutoSave->LoadSettings();
}

void TTidraMain::FormClose() { AutoSave->SaveSettings(); }

void TTidraMain::cbCancelClick() {
  AutoSave->LoadSettings();
  Close();
}

void TTidraMain::Close() {
  FormClose();
  hide();
  platform_.loop.RequestQuit();
}

void TTidraMain::cbGOClick() {
  AutoSave->SaveSettings();

  // The window's check boxes from top to bottom; the values to keep are read from their fields
  // only for the step that uses them, exactly as typed.
  const std::pair<QCheckBox*, CleanupStep> steps[] = {
      {UserSoftware, CleanupStep::kUserSoftware},
      {MachineSoftware, CleanupStep::kMachineSoftware},
      {MSDOS, CleanupStep::kMsdos},
      {OldApplication, CleanupStep::kOldApplication},
      {Win16BadApplication, CleanupStep::kWin16BadApplication},
      {Win32BadApplication, CleanupStep::kWin32BadApplication},
      {TimeZone, CleanupStep::kTimeZone},
      {CountryList, CleanupStep::kCountryList},
      {InfoTips, CleanupStep::kInfoTips},
      {CursorData, CleanupStep::kCursorData},
  };
  for (const auto& [box, step] : steps) {
    if (!box->isChecked()) continue;
    const std::string zone =
        step == CleanupStep::kTimeZone ? Utf8ToCp932(MyTimeZone->text().toStdString()) : "";
    const std::int32_t country = step == CleanupStep::kCountryList ? MyCountry->Value() : 0;
    RunCleanupStep(platform_.cleanup, step, zone, country);
  }

  if (IsNT) {
    platform_.dialogs.ShowMessage(Utf8ToCp932("レジストリの整理が終わりました"));
  } else if (IsMe) {
    StartRegistryCheck();
  } else {
    ScheduleRegistryCheck();
  }
}

void TTidraMain::closeEvent(QCloseEvent* event) {
  if (Guarded([this] { FormClose(); })) {
    event->accept();
    platform_.loop.RequestQuit();
  } else {
    event->ignore();
  }
}

namespace {

constexpr std::string_view kCheckerFix = "scanreg /fix";
constexpr std::string_view kCheckerOpt = "scanreg /opt";
constexpr std::string_view kRunOnceKey =
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

// Holds a new line list in the field for one edit and releases it on every path.
class EditedLines {
 public:
  explicit EditedLines(std::unique_ptr<LineList>& field) : field_(field) {
    field_ = std::make_unique<LineList>();
  }
  ~EditedLines() { field_.reset(); }
  EditedLines(const EditedLines&) = delete;
  EditedLines& operator=(const EditedLines&) = delete;
  LineList& operator*() const { return *field_; }
  LineList* operator->() const { return field_.get(); }

 private:
  std::unique_ptr<LineList>& field_;
};

}  // namespace

void TTidraMain::StartRegistryCheck() {
  std::string command = GetWindowsDir(platform_.windows_directory);
  if (!EndsWithCharacter(command, '\\')) command += '\\';
  command += "COMMAND\\";
  command += kCheckerFix;
  platform_.processes.StartHidden(command);  // a failed start goes unnoticed
}

void TTidraMain::ScheduleRegistryCheck() {
  const std::string question = Utf8ToCp932(
      "レジストリの整理が終わりました\r\n\r\n"
      "すべてのアプリケーションを終了してください\r\n\r\n"
      "OKを押すとWindowsを再起動してレジストリを圧縮します");
  if (!platform_.dialogs.Confirm(question)) return;

  EditedLines lines(AutoexecLines);
  if (platform_.files.FileExists(AutoexecPath)) lines->LoadFromFile(platform_.files, AutoexecPath);
  if (lines->Find(kCheckerFix) < 0) lines->Append(std::string(kCheckerFix));
  if (UseOpt->isChecked() && lines->Find(kCheckerOpt) < 0) {
    lines->Append(std::string(kCheckerOpt));
  }
  lines->SaveToFile(platform_.files, AutoexecPath);

  // Quoted when it holds a blank, so that the follow-up start still sees "msg" first.
  std::string command = platform_.executable.ModuleFileName();
  if (FindByte(command, ' ') != std::string::npos) command = "\"" + command + "\"";
  WriteRegString(platform_.registry, kRunOnceKey, "Tidra", command + " msg");

  platform_.restart.RequestRestart();
}

void TTidraMain::FinishRegistryCheck() {
  {
    EditedLines lines(AutoexecLines);
    if (platform_.files.FileExists(AutoexecPath)) {
      lines->LoadFromFile(platform_.files, AutoexecPath);
    }
    for (int i; (i = lines->Find(kCheckerFix)) >= 0;) lines->Delete(static_cast<std::size_t>(i));
    for (int i; (i = lines->Find(kCheckerOpt)) >= 0;) lines->Delete(static_cast<std::size_t>(i));
    lines->SaveToFile(platform_.files, AutoexecPath);
    if (lines->Count() == 0) platform_.files.DeleteFile(AutoexecPath);  // failure unnoticed
  }
  platform_.dialogs.ShowInformation(Utf8ToCp932("レジストリの最適化が完了しました"));
  platform_.loop.RequestQuit();
}

}  // namespace tidra
