// The Win32 window and its controls, read from the real windows under Wine on a virtual X server.
// The logic behind them (the handlers, the endings, the boot-time check) is tested once, over
// doubles, in tests/core/app.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

// The core's headers before <windows.h>, which makes the registry's root names macros.
#include "core/app/main_form_layout.h"
#include "core/text/cp932.h"
#include "testing/button_face_pixels.h"
#include "testing/fake_auto_ini_host.h"
#include "testing/fake_setup_platform.h"
#include "core/text/utf.h"
#include "ui/win32/main_window.h"
#include "ui/win32/script_player.h"
#include "ui/win32/win32_ui.h"

#include <windows.h>

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

namespace tidra::win32 {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

std::wstring TextOf(HWND window) {
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

RECT PlaceOf(HWND child) {
  RECT r{};
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

class Win32WindowTest : public ::testing::Test, protected testing::FakeSetupPlatform {
 protected:
  void Make() {
    form = std::make_unique<Win32TidraMain>(platform);
    ShowWindow(form->Handle(), SW_SHOWNORMAL);
    SetForegroundWindow(form->Handle());
    Pump();
  }
  ~Win32WindowTest() override {
    form.reset();
    Pump();
  }

  std::vector<std::string> ChildNames() const {
    std::vector<std::string> names;
    for (HWND child = GetWindow(form->Handle(), GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT))
      names.push_back(FormName(child));
    return names;
  }

  // Presses a key at the focused control as the message loop hands it on.
  void Press(UINT key) {
    MSG msg{GetFocus(), WM_KEYDOWN, key, 0, 0, {}};
    if (form->TabKey(msg)) return;
    SendMessageW(GetFocus(), WM_KEYDOWN, key, 0);
    SendMessageW(GetFocus(), WM_KEYUP, key, 0);
  }

  FakeAutoIniHost settings_host;
  MemoryFileSystem settings_files;
  SetupPlatform platform = Platform(settings_host, settings_files);
  std::unique_ptr<Win32TidraMain> form;
};

TEST_F(Win32WindowTest, DialogFrameWithTheClientAreaAndCaptionOfTheForm) {
  Make();
  RECT client{};
  GetClientRect(form->Handle(), &client);
  EXPECT_EQ(client.right, 352);
  EXPECT_EQ(client.bottom, 293);
  EXPECT_EQ(TextOf(form->Handle()), L"Tidra");
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(form->Handle(), GWL_STYLE));
  EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), static_cast<DWORD>(WS_CAPTION | WS_SYSMENU));
  EXPECT_EQ(style & (WS_THICKFRAME | WS_MAXIMIZEBOX | WS_MINIMIZEBOX), 0u);
}

TEST_F(Win32WindowTest, ChildrenStandInCreationOrderWithTheirPlacesCaptionsAndStates) {
  Make();
  EXPECT_THAT(ChildNames(),
              ElementsAre("Label1", "Label2", "cbCancel", "cbGO", "UserSoftware",
                          "MachineSoftware", "MSDOS", "OldApplication", "Win16BadApplication",
                          "Win32BadApplication", "TimeZone", "MyTimeZone", "CountryList",
                          "MyCountry", "InfoTips", "CursorData", "UseOpt"));
  for (const FormComponentLayout& component : MainFormComponents()) {
    SCOPED_TRACE(component.name);
    HWND child = form->Control(component.name);
    ASSERT_NE(child, nullptr);
    const RECT place = PlaceOf(child);
    EXPECT_EQ(place.left, component.left);
    EXPECT_EQ(place.top, component.top);
    EXPECT_EQ(place.right - place.left, component.width);
    EXPECT_EQ(place.bottom - place.top, component.height);
    EXPECT_EQ(TextOf(child), WideFromUtf8(component.caption));
    if (component.kind == FormComponentKind::kCheckBox) {
      EXPECT_EQ(SendMessageW(child, BM_GETCHECK, 0, 0) == BST_CHECKED, component.ticked);
      EXPECT_EQ(GetWindowLongPtrW(child, GWL_STYLE) & BS_TYPEMASK, BS_AUTOCHECKBOX);
    }
  }
  EXPECT_EQ(ClassOf(form->Control("cbGO")), L"TTovakButton");
  EXPECT_EQ(ClassOf(form->Control("MyTimeZone")), L"Edit");
  EXPECT_EQ(SendMessageW(form->Control("MyCountry"), EM_GETLIMITTEXT, 0, 0), 4);
}

// Moved to a screen of another density, the system tells the window (WM_DPICHANGED, with the
// frame it suggests): every control, the font and the spin edit's arrows scale, and scale back.
TEST_F(Win32WindowTest, AnotherScreensDensityScalesEveryControlAndBack) {
  Make();
  auto arrows_width = [this] {
    RECT r{};
    GetClientRect(form->MyCountry->ArrowPair(), &r);
    return r.right;
  };
  const int arrows_at_96 = arrows_width();
  for (const int dpi : {144, 96}) {
    SCOPED_TRACE(dpi);
    RECT frame{0, 0, MulDiv(352, dpi, 96), MulDiv(293, dpi, 96)};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(form->Handle(), GWL_STYLE)),
                       FALSE, static_cast<DWORD>(GetWindowLongPtrW(form->Handle(), GWL_EXSTYLE)));
    OffsetRect(&frame, 40 - frame.left, 40 - frame.top);
    SendMessageW(form->Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&frame));
    Pump();
    for (const FormComponentLayout& component : MainFormComponents()) {
      SCOPED_TRACE(component.name);
      const RECT place = PlaceOf(form->Control(component.name));
      EXPECT_NEAR(place.left, component.left * dpi / 96.0, 1);
      EXPECT_NEAR(place.top, component.top * dpi / 96.0, 1);
      EXPECT_NEAR(place.right, (component.left + component.width) * dpi / 96.0, 1);
      EXPECT_NEAR(place.bottom, (component.top + component.height) * dpi / 96.0, 1);
      LOGFONTW logfont{};
      GetObjectW(reinterpret_cast<HFONT>(SendMessageW(form->Control(component.name), WM_GETFONT, 0, 0)),
                 sizeof logfont, &logfont);
      EXPECT_EQ(logfont.lfHeight, -12 * dpi / 96);
    }
    EXPECT_NEAR(arrows_width(), arrows_at_96 * dpi / 96.0, 1);
    // A field made again for a new alignment stands where the density put it.
    const RECT before = PlaceOf(form->MyCountry->Handle());
    form->MyCountry->SetAlignment(dpi == 144 ? TAlignment::taLeftJustify : TAlignment::taRightJustify);
    const RECT after = PlaceOf(form->MyCountry->Handle());
    EXPECT_TRUE(EqualRect(&before, &after));
    EXPECT_NEAR(arrows_width(), arrows_at_96 * dpi / 96.0, 1);
  }
}

TEST_F(Win32WindowTest, EveryControlHasTheFormsFont) {
  Make();
  for (HWND child = GetWindow(form->Handle(), GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    SCOPED_TRACE(FormName(child));
    auto font = reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    LOGFONTW logfont{};
    ASSERT_NE(GetObjectW(font, sizeof logfont, &logfont), 0);
    EXPECT_EQ(logfont.lfHeight, -12);
    EXPECT_EQ(logfont.lfCharSet, SHIFTJIS_CHARSET);
    // The form's face, or where the system lacks it the metric-compatible stand-in.
    EXPECT_THAT(std::wstring(logfont.lfFaceName),
                ::testing::AnyOf(std::wstring(L"ＭＳ Ｐゴシック"), std::wstring(L"IPAPGothic")));
    EXPECT_FALSE(logfont.lfItalic || logfont.lfUnderline || logfont.lfWeight > FW_NORMAL);
  }
}

// The six upper boxes, the two buttons, then the rest from top to bottom; Shift+Tab goes back,
// and a hidden control is passed over.
TEST_F(Win32WindowTest, TabFollowsTheFormsTabOrder) {
  Make();
  SetFocus(form->Control("UserSoftware"));
  std::vector<std::string> visited{FormName(GetFocus())};
  for (int i = 0; i < 15; ++i) {
    Press(VK_TAB);
    visited.push_back(FormName(GetFocus()));
  }
  EXPECT_THAT(visited, ElementsAre("UserSoftware", "MachineSoftware", "MSDOS", "OldApplication",
                                   "Win16BadApplication", "Win32BadApplication", "cbGO",
                                   "cbCancel", "TimeZone", "MyTimeZone", "CountryList",
                                   "MyCountry", "InfoTips", "CursorData", "UseOpt",
                                   "UserSoftware"));
  ShowWindow(form->UseOpt, SW_HIDE);
  SetFocus(form->Control("UserSoftware"));
  GetKeyState(VK_SHIFT);
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  keys[VK_SHIFT] = 0x80;
  SetKeyboardState(keys);
  Press(VK_TAB);
  keys[VK_SHIFT] = 0;
  SetKeyboardState(keys);
  EXPECT_EQ(FormName(GetFocus()), "CursorData");
}

// Enter clicks a button only while it has the focus; Esc clicks neither.
TEST_F(Win32WindowTest, EnterClicksTheFocusedButtonOnlyAndEscNothing) {
  version.Set(2, 0);  // the NT family: a run ends with the plain message
  Make();
  SetFocus(form->Control("UserSoftware"));
  Press(VK_RETURN);
  Press(VK_ESCAPE);
  SetFocus(form->Control("MyTimeZone"));
  Press(VK_RETURN);
  Press(VK_ESCAPE);
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_TRUE(journal.empty());
  SetFocus(form->Control("cbGO"));
  Press(VK_ESCAPE);
  EXPECT_TRUE(dialogs.shown.empty());
  Press(VK_RETURN);
  EXPECT_EQ(dialogs.Texts(FakeDialogs::Kind::kMessage).size(), 1u);
  EXPECT_FALSE(journal.empty());
}

TEST_F(Win32WindowTest, UseOptIsHiddenOnTheNtFamily) {
  version.Set(2, 0);
  Make();
  EXPECT_FALSE(IsWindowVisible(form->UseOpt));
  EXPECT_TRUE(IsWindowVisible(form->Control("InfoTips")));
}

// An exception that leaves a handler reaches the error report, and the window goes on.
TEST_F(Win32WindowTest, AFailingRunIsReportedAndTheWindowStays) {
  settings_files.MakeDirectory(FakeAutoIniHost::kIniPath);  // SaveSettings cannot write
  Make();
  SendMessageW(form->Control("cbGO"), WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(dialogs.Texts(FakeDialogs::Kind::kError).size(), 1u);
  EXPECT_TRUE(journal.empty());
  EXPECT_TRUE(IsWindow(form->Handle()));
  EXPECT_TRUE(IsWindowVisible(form->Handle()));
}

TEST_F(Win32WindowTest, SettingsRoundTripOverTheRealControls) {
  Make();
  SendMessageW(form->Control("MSDOS"), BM_SETCHECK, BST_CHECKED, 0);
  SetWindowTextW(form->MyTimeZone, L"Pacific");
  SetWindowTextW(form->Control("MyCountry"), L"44");
  form->AutoSave->SaveSettings();
  const std::string ini = settings_files.files.at(FakeAutoIniHost::kIniPath);
  EXPECT_NE(ini.find("MSDOS=1"), std::string::npos) << ini;
  EXPECT_NE(ini.find("MyTimeZone=Pacific"), std::string::npos) << ini;
  EXPECT_NE(ini.find("MyCountry=44"), std::string::npos) << ini;
  EXPECT_EQ(ini.find("Label1"), std::string::npos) << ini;

  SendMessageW(form->Control("MSDOS"), BM_SETCHECK, BST_UNCHECKED, 0);
  SetWindowTextW(form->MyTimeZone, L"Tokyo");
  SetWindowTextW(form->Control("MyCountry"), L"81");
  form->AutoSave->LoadSettings();
  EXPECT_EQ(SendMessageW(form->Control("MSDOS"), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(TextOf(form->MyTimeZone), L"Pacific");
  EXPECT_EQ(form->MyCountry->Value(), 44);
}

// The button printed into a bitmap (WM_PRINTCLIENT into a DIB section) against the face table
// that the Qt button is checked against too, in the system's colours.
class Win32ButtonTest : public Win32WindowTest {
 protected:
  void SetUp() override {
    Make();
    button = form->cbGO.get();
    SetWindowTextW(button->Handle(), L"");
    button->SetCursorPosSource([this] { return pointer; });
    SetFocus(form->Control("UserSoftware"));
    pointer = {-10000, -10000};
  }

  testing::FacePixels Print() {
    RECT r{};
    GetClientRect(button->Handle(), &r);
    testing::FacePixels out{r.right, r.bottom, {}};
    BITMAPINFO info{};
    info.bmiHeader = {sizeof info.bmiHeader, r.right, -r.bottom, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    SendMessageW(button->Handle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    GdiFlush();
    const auto* pixels = static_cast<const std::uint32_t*>(bits);
    out.pixels.assign(pixels, pixels + r.right * r.bottom);
    for (auto& p : out.pixels) p &= 0xFFFFFF;
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return out;
  }

  static std::uint32_t Rgb(int index) {
    const COLORREF c = GetSysColor(index);
    return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
  }

  testing::FacePixels Expected(testing::ButtonLook look, bool framed, bool focus_rect = false) {
    RECT r{};
    GetClientRect(button->Handle(), &r);
    return testing::ExpectedButtonFace(
        r.right, r.bottom, look, framed,
        {Rgb(COLOR_BTNFACE), Rgb(COLOR_BTNHIGHLIGHT), Rgb(COLOR_BTNSHADOW), Rgb(COLOR_WINDOWTEXT)},
        focus_rect);
  }

  static std::string Diff(const testing::FacePixels& a, const testing::FacePixels& e) {
    if (a.width != e.width || a.height != e.height) return "size differs";
    int count = 0;
    std::string first;
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x)
        if (a.At(x, y) != e.At(x, y) && count++ == 0)
          first = " first at " + std::to_string(x) + "," + std::to_string(y);
    return count == 0 ? "" : std::to_string(count) + " pixels differ;" + first;
  }

  void Hover() {
    POINT origin{10, 10};
    ClientToScreen(button->Handle(), &origin);
    pointer = origin;
    SendMessageW(button->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
  }

  TTovakButton* button = nullptr;
  POINT pointer{};
};

TEST_F(Win32ButtonTest, FlatHoveredPressedAndFramedFaces) {
  EXPECT_EQ(Diff(Print(), Expected(testing::ButtonLook::Flat, false)), "");
  Hover();
  EXPECT_EQ(Diff(Print(), Expected(testing::ButtonLook::Hovered, false)), "");
  SendMessageW(button->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
  EXPECT_TRUE(button->Pressed());
  // Pressed with the focus: framed, with the focus rectangle.
  EXPECT_EQ(Diff(Print(), Expected(testing::ButtonLook::Pressed, true, true)), "");
  SendMessageW(button->Handle(), WM_CAPTURECHANGED, 0, 0);
  ReleaseCapture();
  pointer = {-10000, -10000};
  SendMessageW(button->Handle(), WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(Diff(Print(), Expected(testing::ButtonLook::Flat, true, true)), "");
  SetFocus(form->Control("UserSoftware"));
  EXPECT_EQ(Diff(Print(), Expected(testing::ButtonLook::Flat, false)), "");
}

TEST_F(Win32ButtonTest, PressAndReleaseInsideClicksAndOutsideDoesNot) {
  SendMessageW(button->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
  SendMessageW(button->Handle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(200, 10));
  EXPECT_FALSE(button->Pressed());
  SendMessageW(button->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(200, 10));
  EXPECT_TRUE(dialogs.shown.empty());
  SendMessageW(button->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
  SendMessageW(button->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
  EXPECT_EQ(dialogs.Texts(FakeDialogs::Kind::kConfirm).size(), 1u);  // the run's ending
}

// Real input: the pointer and the left button through SendInput, as a person's mouse gives them,
// the system's own messages following; the windows' messages handled between the steps.
class RealMouse {
 public:
  // Moves the pointer to a point on the screen.
  static void MoveTo(POINT at) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = static_cast<LONG>((at.x * 65536 + 32768) / GetSystemMetrics(SM_CXSCREEN));
    input.mi.dy = static_cast<LONG>((at.y * 65536 + 32768) / GetSystemMetrics(SM_CYSCREEN));
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    Send(input);
  }
  static void Button(bool down) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    Send(input);
  }
  // The system tells a window that the pointer left it when it next looks, within the hover time;
  // the windows' messages until then are handled.
  static void Settle() { Handle(25); }

 private:
  static void Send(INPUT& input) {
    ASSERT_EQ(SendInput(1, &input, sizeof input), 1u);
    Handle(3);
  }
  // The system's messages reach the windows; paints follow them.
  static void Handle(int times) {
    for (int i = 0; i < times; ++i) {
      Sleep(20);
      Pump();
    }
  }
};

// Where a window's client point lies on the screen.
POINT OnScreen(HWND window, POINT at) {
  ClientToScreen(window, &at);
  return at;
}

// A gesture of the pointer and the left button over a control: "in" and "out" move the pointer onto
// its point and off it, "other" onto its other point, "down" and "up" press and let go.
void Gesture(HWND window, POINT inside, const std::vector<std::string>& steps, POINT other = {}) {
  RECT r{};
  GetWindowRect(window, &r);
  for (const std::string& step : steps) {
    if (step == "in") RealMouse::MoveTo(OnScreen(window, inside));
    if (step == "other") RealMouse::MoveTo(OnScreen(window, other));
    if (step == "out") RealMouse::MoveTo({r.left - 12, r.top + 5});  // still over the window
    if (step == "down") RealMouse::Button(true);
    if (step == "up") RealMouse::Button(false);
  }
  RealMouse::Settle();
}

// The hover button's face as the screen shows it after gestures of a person's mouse.
class Win32ButtonGestureTest : public Win32ButtonTest {
 protected:
  void SetUp() override {
    Win32ButtonTest::SetUp();
    button->SetCursorPosSource(nullptr);  // the real pointer
    RealMouse::MoveTo({0, 0});
  }
  void TearDown() override { RealMouse::MoveTo({0, 0}); }

  // The face as it stands on the screen, painted or not.
  testing::FacePixels OnScreenFace() {
    RECT r{};
    GetClientRect(button->Handle(), &r);
    testing::FacePixels out{r.right, r.bottom, {}};
    HDC screen = GetDC(button->Handle());
    for (int y = 0; y < r.bottom; ++y)
      for (int x = 0; x < r.right; ++x) {
        const COLORREF c = GetPixel(screen, x, y);
        out.pixels.push_back((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
      }
    ReleaseDC(button->Handle(), screen);
    return out;
  }
};

TEST_F(Win32ButtonGestureTest, TheFaceFollowsThePointerWhateverTheButtonDid) {
  using testing::ButtonLook;
  struct Case {
    const char* name;
    std::vector<std::string> steps;
    ButtonLook look;
    bool framed;  // the press gave the button the focus
  };
  const Case cases[] = {
      {"enter", {"in"}, ButtonLook::Hovered, false},
      {"enter and leave", {"in", "out"}, ButtonLook::Flat, false},
      {"press and hold", {"in", "down"}, ButtonLook::Pressed, true},
      {"press and release inside", {"in", "down", "up"}, ButtonLook::Hovered, true},
      {"press, release inside, leave", {"in", "down", "up", "out"}, ButtonLook::Flat, true},
      {"press, slide off", {"in", "down", "out"}, ButtonLook::Flat, true},
      {"press, slide off, release outside", {"in", "down", "out", "up"}, ButtonLook::Flat, true},
      {"press, slide off, release outside, come back", {"in", "down", "out", "up", "in"}, ButtonLook::Hovered, true},
      {"press, slide off, slide back", {"in", "down", "out", "in"}, ButtonLook::Pressed, true},
      {"press, slide off, slide back, release", {"in", "down", "out", "in", "up"}, ButtonLook::Hovered, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetFocus(form->Control("UserSoftware"));
    RealMouse::MoveTo({0, 0});
    Gesture(button->Handle(), {10, 10}, c.steps);
    EXPECT_EQ(Diff(OnScreenFace(), Expected(c.look, c.framed, c.framed)), "");
    RealMouse::Button(false);
    dialogs.shown.clear();
  }
}

// The confirmation's buttons read "OK" and "キャンセル" whatever the system's language; Esc, as
// the close box, answers cancel.
TEST(Win32DialogsTest, ConfirmationNamesItsButtonsAndEscCancels) {
  static std::wstring ok_text, cancel_text;
  Win32Dialogs dialogs(Utf8ToCp932("Tidra"));
  const UINT_PTR timer = SetTimer(nullptr, 0, 200, [](HWND, UINT, UINT_PTR id, DWORD) {
    HWND box = FindWindowW(L"#32770", L"確認");
    if (box == nullptr) return;
    KillTimer(nullptr, id);
    wchar_t text[32] = {};
    GetDlgItemTextW(box, IDOK, text, 32);
    ok_text = text;
    GetDlgItemTextW(box, IDCANCEL, text, 32);
    cancel_text = text;
    PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
  });
  ASSERT_NE(timer, 0u);
  EXPECT_FALSE(dialogs.Confirm(Utf8ToCp932("よろしいですか")));
  EXPECT_EQ(ok_text, L"OK");
  EXPECT_EQ(cancel_text, L"キャンセル");
}

// Every box shows its text and buttons in the form's font, whose face holds Japanese whatever
// the system's box font holds, and is wide enough for the text in that font.
TEST(Win32DialogsTest, BoxesShowTheirTextInTheFormsFontAndRoomForIt) {
  static std::wstring face, wanted_face;
  static int text_width = 0, room = 0;
  LOGFONTW form{};
  HFONT form_font = MakeFormFont(96);
  GetObjectW(form_font, sizeof form, &form);
  DeleteObject(form_font);
  wanted_face = form.lfFaceName;
  Win32Dialogs dialogs(Utf8ToCp932("Tidra"));
  const UINT_PTR timer = SetTimer(nullptr, 0, 200, [](HWND, UINT, UINT_PTR id, DWORD) {
    HWND box = FindWindowW(L"#32770", L"Tidra");
    if (box == nullptr) return;
    KillTimer(nullptr, id);
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
      wchar_t type[16] = {}, text[64] = {};
      GetClassNameW(child, type, 16);
      GetWindowTextW(child, text, 64);
      if (lstrcmpiW(type, L"Static") != 0 || text[0] == 0) continue;
      const auto font = reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0));
      LOGFONTW shown{};
      GetObjectW(font, sizeof shown, &shown);
      face = shown.lfFaceName;
      HDC dc = GetDC(child);
      HGDIOBJ old = SelectObject(dc, font);
      RECT needed{};
      DrawTextW(dc, text, -1, &needed, DT_CALCRECT | DT_NOPREFIX);
      SelectObject(dc, old);
      ReleaseDC(child, dc);
      text_width = needed.right;
      RECT r{};
      GetClientRect(child, &r);
      room = r.right;
    }
    PostMessageW(box, WM_COMMAND, IDOK, 0);
  });
  ASSERT_NE(timer, 0u);
  dialogs.ShowMessage(Utf8ToCp932("レジストリの整理が終わりました"));
  EXPECT_EQ(face, wanted_face);
  EXPECT_GT(text_width, 0);
  EXPECT_GE(room, text_width);
}

// Pictures of every box and of its text, for the comparison of the boxes under two locales that
// the end-to-end tests make (they run this case with TIDRA_BOX_PICTURES naming a folder).
TEST(Win32DialogsTest, PicturesOfEveryBox) {
  static std::wstring folder;
  static int shown = 0;
  static bool saved = true;
  const DWORD length = GetEnvironmentVariableW(L"TIDRA_BOX_PICTURES", nullptr, 0);
  if (length == 0) GTEST_SKIP() << "TIDRA_BOX_PICTURES names no folder";
  folder.assign(length, L'\0');
  folder.resize(GetEnvironmentVariableW(L"TIDRA_BOX_PICTURES", folder.data(), length));
  Win32Dialogs dialogs(Utf8ToCp932("Tidra"));
  const UINT_PTR timer = SetTimer(nullptr, 0, 200, [](HWND, UINT, UINT_PTR, DWORD) {
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), [](HWND window, LPARAM found) {
      wchar_t type[16] = {};
      GetClassNameW(window, type, 16);
      if (lstrcmpW(type, L"#32770") != 0 || !IsWindowVisible(window)) return TRUE;
      *reinterpret_cast<HWND*>(found) = window;
      return FALSE;
    }, reinterpret_cast<LPARAM>(&box));
    if (box == nullptr) return;
    const std::string name = Utf16ToUtf8(std::u16string(folder.begin(), folder.end())) + "\\" +
                             std::to_string(shown++);
    saved = SaveWindowPicture(box, name + "-box.png") && saved;
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
      wchar_t type[16] = {};
      GetClassNameW(child, type, 16);
      if (lstrcmpiW(type, L"Static") == 0 && GetWindowTextLengthW(child) > 0) {
        saved = SaveWindowPicture(child, name + "-text.png") && saved;
      }
    }
    PostMessageW(box, WM_COMMAND, IDOK, 0);
  });
  ASSERT_NE(timer, 0u);
  dialogs.Confirm(Utf8ToCp932("レジストリの整理を実行します。よろしいですか？"));
  dialogs.ShowMessage(Utf8ToCp932("レジストリの整理が終わりました"));
  dialogs.ShowInformation(Utf8ToCp932("レジストリの最適化が完了しました"));
  dialogs.ReportError(Utf8ToCp932("ファイル C:\\AUTOEXEC.BAT を作成できません"));
  KillTimer(nullptr, timer);
  EXPECT_EQ(shown, 4);
  EXPECT_TRUE(saved);
}

class Win32SpEditTest : public Win32WindowTest {
 protected:
  void SetUp() override {
    Make();
    edit = form->MyCountry.get();
    edit->SetBeepHook([this] { ++beeps; });
    SetFocus(edit->Handle());
  }
  void Type(const std::wstring& chars) {
    for (wchar_t c : chars) SendMessageW(edit->Handle(), WM_CHAR, c, 0);
  }
  std::wstring Text() { return TextOf(edit->Handle()); }

  TSpEdit* edit = nullptr;
  int beeps = 0;
};

TEST_F(Win32SpEditTest, UpAndDownStepWithinTheRange) {
  struct Case {
    const wchar_t* text;
    UINT key;
    const wchar_t* after;
  };
  const Case cases[] = {
      {L"81", VK_UP, L"82"},  {L"81", VK_DOWN, L"80"}, {L"9999", VK_UP, L"9999"},
      {L"0", VK_DOWN, L"0"},  {L"-5", VK_DOWN, L"0"},  {L"", VK_UP, L"1"},
      {L"8.1", VK_UP, L"1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(c.text)));
    SetWindowTextW(edit->Handle(), c.text);
    SendMessageW(edit->Handle(), WM_KEYDOWN, c.key, 0);
    EXPECT_EQ(Text(), c.after);
  }
}

// The arrows under a person's mouse: a click steps once when let go over the arrow, and a press
// that slides off and is let go elsewhere does not step.
TEST_F(Win32SpEditTest, AnArrowStepsWhenLetGoOverIt) {
  struct Case {
    const char* name;
    bool up;
    std::vector<std::string> steps;
    const wchar_t* after;
  };
  const Case cases[] = {
      {"enter and leave", true, {"in", "out"}, L"50"},
      {"press and release inside", true, {"in", "down", "up"}, L"51"},
      {"press and release on the down arrow", false, {"in", "down", "up"}, L"49"},
      {"press, slide off, release outside", true, {"in", "down", "out", "up"}, L"50"},
      {"press, slide off, slide back, release", true, {"in", "down", "out", "in", "up"}, L"51"},
      {"press on the up arrow, release on the down arrow", true, {"in", "down", "other", "up"}, L"50"},
  };
  RECT arrows{};
  GetClientRect(edit->ArrowPair(), &arrows);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetWindowTextW(edit->Handle(), L"50");
    SetFocus(form->MyTimeZone);
    RealMouse::MoveTo({0, 0});
    const POINT up{arrows.right / 2, 3};
    const POINT down{arrows.right / 2, arrows.bottom - 3};
    Gesture(edit->ArrowPair(), c.up ? up : down, c.steps, c.up ? down : up);
    EXPECT_EQ(Text(), c.after);
    EXPECT_EQ(GetFocus(), c.steps.size() > 2 || c.steps[1] == "down" ? edit->Handle() : form->MyTimeZone);
  }
}

TEST_F(Win32SpEditTest, FilterBeepsAtRefusedCharactersAndTheLimitStopsTheFifth) {
  SetWindowTextW(edit->Handle(), L"");
  Type(L"1a 2\r-");
  EXPECT_EQ(Text(), L"12-");
  EXPECT_EQ(beeps, 3);
  Type(L"345");
  EXPECT_EQ(Text(), L"12-3");
  edit->SetValue(123456);  // text set by the program is not limited, only clamped
  EXPECT_EQ(Text(), L"9999");
}

TEST_F(Win32SpEditTest, LeavingTheFieldPutsAValueOutsideTheRangeToTheNearerBound) {
  SetWindowTextW(edit->Handle(), L"-5");
  SetFocus(form->MyTimeZone);
  EXPECT_EQ(Text(), L"0");
  SetFocus(edit->Handle());
  SetWindowTextW(edit->Handle(), L"$51");
  SetFocus(form->MyTimeZone);
  EXPECT_EQ(Text(), L"$51");
  EXPECT_EQ(edit->Value(), 81);
}

TEST_F(Win32SpEditTest, AlignmentChangeMakesTheWindowAgainKeepingWhatItHeld) {
  EXPECT_EQ(GetWindowLongPtrW(edit->Handle(), GWL_STYLE) & (ES_CENTER | ES_RIGHT), ES_RIGHT);
  HWND before = edit->Handle();
  edit->SetAlignment(TAlignment::taRightJustify);
  EXPECT_EQ(edit->Handle(), before);

  SetWindowTextW(edit->Handle(), L"123");
  SendMessageW(edit->Handle(), EM_SETMODIFY, TRUE, 0);
  edit->SetAlignment(TAlignment::taCenter);
  HWND after = edit->Handle();
  EXPECT_NE(after, before);
  EXPECT_FALSE(IsWindow(before));
  EXPECT_EQ(GetWindowLongPtrW(after, GWL_STYLE) & (ES_CENTER | ES_RIGHT), ES_CENTER);
  EXPECT_EQ(Text(), L"123");
  EXPECT_EQ(GetFocus(), after);
  EXPECT_NE(SendMessageW(after, EM_GETMODIFY, 0, 0), 0);
  EXPECT_EQ(SendMessageW(after, EM_GETLIMITTEXT, 0, 0), 4);
  EXPECT_EQ(FormName(after), "MyCountry");
  EXPECT_THAT(ChildNames(), ElementsAre("Label1", "Label2", "cbCancel", "cbGO", "UserSoftware",
                                        "MachineSoftware", "MSDOS", "OldApplication",
                                        "Win16BadApplication", "Win32BadApplication", "TimeZone",
                                        "MyTimeZone", "CountryList", "MyCountry", "InfoTips",
                                        "CursorData", "UseOpt"));
  // Still the form's: the run reads it, the tab order reaches it.
  EXPECT_EQ(form->TabOrder()[11], after);
}

}  // namespace
}  // namespace tidra::win32
