#pragma once
// The boxes and the event loop on Win32: MessageBoxW with the texts converted from code page 932
// here, at the edge, and a GetMessageW loop that moves the focus by the form's own tab order.

#include <functional>
#include <string>

#include "core/platform/ui.h"

#include <windows.h>

namespace tidra::win32 {

// Wide text for the system from cp932 or UTF-8.
std::wstring WideFromCp932(const std::string& cp932);
std::wstring WideFromUtf8(const std::string& utf8);
std::string Cp932FromWide(const std::wstring& wide);

// The screen density a window is shown at, in dots per inch (96 is the layout's own).
int WindowDpi(HWND window);
// A length of the layout, made for 96 dots per inch, at dpi.
inline int Scaled(int length, int dpi) { return MulDiv(length, dpi, 96); }

// The form's font at dpi: 12 pixels high at 96 dots per inch, in the form's face or, where that
// is missing (Wine has none of Windows' fonts), the metric-compatible IPA face.
HFONT MakeFormFont(int dpi);

// Registers a window class of the program's once (later calls do nothing): the arrow cursor, the
// background brush given (none: the window paints all of it).
void RegisterOwnClass(const wchar_t* name, HBRUSH background);

class Win32Dialogs : public Dialogs {
 public:
  // title: the application title, code page 932.
  explicit Win32Dialogs(std::string title);

  void ShowMessage(const std::string& text) override;
  void ShowInformation(const std::string& text) override;
  bool Confirm(const std::string& text) override;
  void ReportError(const std::string& message) override;

  // The window that the boxes are modal to; none: the boxes stand alone.
  void SetOwner(HWND owner) { owner_ = owner; }

 private:
  int Box(const std::string& caption, const std::string& text, unsigned type);

  std::string title_;
  HWND owner_ = nullptr;
};

// The thread's message loop. A quit request made before Run ends the loop as soon as it starts,
// after the window has been shown, whatever modal boxes ran their own loops in between.
class Win32EventLoop : public EventLoop {
 public:
  void SetMainWindow(HWND window) { main_window_ = window; }
  // Called with each keyboard message before it is dispatched; true when it was taken (Tab).
  void SetKeyFilter(std::function<bool(MSG&)> filter) { key_filter_ = std::move(filter); }
  void RequestQuit() override;
  int Run() override;
  bool QuitRequested() const { return quit_requested_; }

 private:
  HWND main_window_ = nullptr;
  std::function<bool(MSG&)> key_filter_;
  bool quit_requested_ = false;
  bool running_ = false;
};

}  // namespace tidra::win32
