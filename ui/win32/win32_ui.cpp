#include "ui/win32/win32_ui.h"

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

// MB_TASKMODAL keeps the boxes modal to every window of the thread even without an owner; the
// system's message box centres itself on the screen when it has none.
int Win32Dialogs::Box(const std::string& caption, const std::string& text, unsigned type) {
  return MessageBoxW(owner_, WideFromCp932(text).c_str(), WideFromCp932(caption).c_str(),
                     type | (owner_ == nullptr ? MB_TASKMODAL : 0u));
}

void Win32Dialogs::ShowMessage(const std::string& text) { Box(title_, text, MB_OK); }

void Win32Dialogs::ShowInformation(const std::string& text) {
  Box(Utf8ToCp932("情報"), text, MB_OK | MB_ICONINFORMATION);
}

namespace {

HHOOK cancel_hook = nullptr;

// MB_OKCANCEL names its buttons in the system's language; the box is given "キャンセル" as it is
// activated, whatever language the system speaks.
LRESULT CALLBACK NameCancelButton(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HCBT_ACTIVATE) {
    SetDlgItemTextW(reinterpret_cast<HWND>(wparam), IDCANCEL, WideFromUtf8("キャンセル").c_str());
    SetDlgItemTextW(reinterpret_cast<HWND>(wparam), IDOK, L"OK");
  }
  return CallNextHookEx(cancel_hook, code, wparam, lparam);
}

}  // namespace

// Esc and the close box answer IDCANCEL.
bool Win32Dialogs::Confirm(const std::string& text) {
  cancel_hook = SetWindowsHookExW(WH_CBT, &NameCancelButton, nullptr, GetCurrentThreadId());
  const int answer = Box(Utf8ToCp932("確認"), text, MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON1);
  if (cancel_hook != nullptr) UnhookWindowsHookEx(cancel_hook);
  cancel_hook = nullptr;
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
