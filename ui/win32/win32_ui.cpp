#include "ui/win32/win32_ui.h"

#include <algorithm>

#include "core/app/main_form_layout.h"
#include "core/text/cp932.h"
#include "core/text/utf.h"

namespace tidra::win32 {

std::wstring WideFromCp932(const std::string& cp932) {
  const std::u16string wide = Cp932ToUtf16(cp932);
  return std::wstring(wide.begin(), wide.end());
}

std::wstring WideFromUtf8(const std::string& utf8) {
  const std::u16string wide = Utf8ToUtf16(utf8);
  return std::wstring(wide.begin(), wide.end());
}

std::string Cp932FromWide(const std::wstring& wide) {
  return Utf16ToCp932(std::u16string(wide.begin(), wide.end()));
}

namespace {

BOOL CALLBACK FoundFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return FALSE;
}

bool FaceInstalled(const std::wstring& face) {
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  face.copy(wanted.lfFaceName, LF_FACESIZE - 1);
  bool found = false;
  HDC screen = GetDC(nullptr);
  EnumFontFamiliesExW(screen, &wanted, &FoundFace, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, screen);
  return found;
}

// The form's font: a character height of 12 pixels at 96 dpi, scaled to dpi, the Shift-JIS
// character set. Where the form's face is missing (Wine has none of Windows' fonts) the
// metric-compatible IPA face stands in, as on Linux, rather than whatever the system would
// substitute.
}  // namespace

HFONT MakeFormFont(int dpi) {
  LOGFONTW font{};
  font.lfHeight = -Scaled(kFormFontPixels, dpi);
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = SHIFTJIS_CHARSET;
  std::wstring face = WideFromUtf8(kFormFontFace);
  if (!FaceInstalled(face) && FaceInstalled(L"IPAPGothic")) face = L"IPAPGothic";
  face.copy(font.lfFaceName, LF_FACESIZE - 1);
  return CreateFontIndirectW(&font);
}

int WindowDpi(HWND window) {
  // GetDpiForWindow where the system has it (Windows 10 and later): the density of the screen the
  // window is on; before, the system's one density.
  using DpiForWindow = UINT(WINAPI*)(HWND);
  static const auto for_window = reinterpret_cast<DpiForWindow>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (for_window != nullptr && window != nullptr) {
    if (const UINT dpi = for_window(window); dpi != 0) return static_cast<int>(dpi);
  }
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

void RegisterOwnClass(const wchar_t* name, HBRUSH background) {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  if (GetClassInfoExW(GetModuleHandleW(nullptr), name, &existing)) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = background;
  wc.lpszClassName = name;
  RegisterClassExW(&wc);
}

Win32Dialogs::Win32Dialogs(std::string title) : title_(std::move(title)) {}

namespace {

// The box being shown, made readable before it shows: its text and buttons take the form's
// font, whose face holds the Japanese the texts are in (the system's box font may have none, as
// under Wine in a locale other than Japanese), the box grown where the text needs more room; and
// an OK and Cancel pair is named "OK" and "キャンセル", whatever language the system speaks.
struct ShownBox {
  HHOOK hook = nullptr;
  HFONT font = nullptr;
  bool done = false;  // the box was made readable: later dialogs are others'
};
ShownBox shown_box;

// Grows the box's text control, and the box with it, to what the text takes in the font.
void FitText(HWND box, HWND label, HFONT font) {
  const int length = GetWindowTextLengthW(label);
  if (length <= 0) return;
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(label, text.data(), length + 1)));
  RECT now{};
  GetWindowRect(label, &now);
  MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&now), 2);
  // Its lines as they are broken, each on one line, up to half the screen's width.
  RECT needed{0, 0, 0, 0};
  HDC dc = GetDC(label);
  HGDIOBJ old = SelectObject(dc, font);
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &needed, DT_CALCRECT | DT_NOPREFIX);
  if (const int most = GetSystemMetrics(SM_CXSCREEN) / 2; needed.right > most) {
    needed = {0, 0, most, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &needed,
              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  }
  SelectObject(dc, old);
  ReleaseDC(label, dc);
  const int wider = std::max(0L, needed.right - (now.right - now.left));
  const int taller = std::max(0L, needed.bottom - (now.bottom - now.top));
  if (wider == 0 && taller == 0) return;
  MoveWindow(label, now.left, now.top, now.right - now.left + wider, now.bottom - now.top + taller, FALSE);
  // The buttons stay centred below the text, the box around both.
  for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t type[16] = {};
    GetClassNameW(child, type, 16);
    if (lstrcmpiW(type, L"Button") != 0) continue;
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&r), 2);
    SetWindowPos(child, nullptr, r.left + wider / 2, r.top + taller, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  }
  RECT frame{};
  GetWindowRect(box, &frame);
  SetWindowPos(box, nullptr, frame.left - wider / 2, frame.top - taller / 2, frame.right - frame.left + wider,
               frame.bottom - frame.top + taller, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Once the box has set its texts and laid itself out (WM_INITDIALOG), before it is shown.
LRESULT CALLBACK MakeBoxReadable(int code, WPARAM wparam, LPARAM lparam) {
  const auto* call = reinterpret_cast<const CWPRETSTRUCT*>(lparam);
  if (code == HC_ACTION && call->message == WM_INITDIALOG && !shown_box.done) {
    shown_box.done = true;
    const HWND box = call->hwnd;
    if (GetDlgItem(box, IDCANCEL) != nullptr && GetDlgItem(box, IDOK) != nullptr) {
      SetDlgItemTextW(box, IDCANCEL, WideFromUtf8("キャンセル").c_str());
      SetDlgItemTextW(box, IDOK, L"OK");
    }
    HWND label = nullptr;
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
      wchar_t type[16] = {};
      GetClassNameW(child, type, 16);
      const bool is_static = lstrcmpiW(type, L"Static") == 0;
      // The icon is a static control too; the text is the one with text.
      if (is_static && GetWindowTextLengthW(child) > 0) label = child;
      SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(shown_box.font), TRUE);
    }
    if (label != nullptr) FitText(box, label, shown_box.font);
  }
  return CallNextHookEx(shown_box.hook, code, wparam, lparam);
}

}  // namespace

// MB_TASKMODAL keeps the boxes modal to every window of the thread even without an owner; the
// system's message box centres itself on the screen when it has none.
int Win32Dialogs::Box(const std::string& caption, const std::string& text, unsigned type) {
  const ShownBox outer = shown_box;  // a box shown while another is up
  shown_box.font = MakeFormFont(WindowDpi(owner_));
  shown_box.done = false;
  shown_box.hook = SetWindowsHookExW(WH_CALLWNDPROCRET, &MakeBoxReadable, nullptr, GetCurrentThreadId());
  const int answer = MessageBoxW(owner_, WideFromCp932(text).c_str(), WideFromCp932(caption).c_str(),
                                 type | (owner_ == nullptr ? MB_TASKMODAL : 0u));
  if (shown_box.hook != nullptr) UnhookWindowsHookEx(shown_box.hook);
  if (shown_box.font != nullptr) DeleteObject(shown_box.font);
  shown_box = outer;
  return answer;
}

void Win32Dialogs::ShowMessage(const std::string& text) { Box(title_, text, MB_OK); }

void Win32Dialogs::ShowInformation(const std::string& text) {
  Box(Utf8ToCp932("情報"), text, MB_OK | MB_ICONINFORMATION);
}

// Esc and the close box answer IDCANCEL.
bool Win32Dialogs::Confirm(const std::string& text) {
  const int answer = Box(Utf8ToCp932("確認"), text, MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON1);
  return answer == IDOK;
}

void Win32Dialogs::ReportError(const std::string& message) {
  Box(title_, message, MB_OK | MB_ICONERROR);
}

void Win32EventLoop::RequestQuit() {
  quit_requested_ = true;
  // Before the loop runs the request waits for Run: posted now, the first modal box's own loop
  // would take it and end early.
  if (running_) PostQuitMessage(0);
}

int Win32EventLoop::Run() {
  if (main_window_ != nullptr) {
    ShowWindow(main_window_, SW_SHOWNORMAL);
    UpdateWindow(main_window_);
  }
  running_ = true;
  if (quit_requested_) PostQuitMessage(0);
  MSG msg;
  int status = 0;
  for (;;) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      status = static_cast<int>(msg.wParam);
      break;
    }
    if (got == -1) break;
    if (key_filter_ && msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST && key_filter_(msg))
      continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  running_ = false;
  return status;
}

}  // namespace tidra::win32
