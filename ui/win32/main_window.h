#pragma once
// The main window on Win32: a top-level window with a dialog frame, its controls made from the
// form's description (core/app/main_form_layout.h) as system windows and the two controls of
// ours, adapted to the view that the window's logic (core/app/setup.h) works through, and the
// system's messages handed to its handlers through the one guard. Tab and Shift+Tab follow the
// form's tab order (TabKey, for the message loop); the form has no default or cancel button, so
// Enter reaches the focused control and Esc does nothing.

#include <memory>
#include <string>
#include <vector>

#include "core/app/setup.h"
#include "ui/win32/sp_edit.h"
#include "ui/win32/tovak_button.h"
#include "ui/win32/win32_auto_ini.h"

#include <windows.h>

namespace tidra::win32 {

class Win32TidraMainView;

class Win32TidraMain : public TTidraMain {
 public:
  // Makes the window and every control in its built-in state, then runs FormCreate under the
  // handler guard. The window is not shown yet: the event loop shows it.
  explicit Win32TidraMain(SetupPlatform& platform);
  ~Win32TidraMain() override;

  HWND Handle() const { return window_; }
  // The control of that name on the form; null when there is none.
  HWND Control(const std::string& name) const;
  // The controls that take the focus, in tab order.
  std::vector<HWND> TabOrder() const;
  // Moves the focus to the next (or previous) visible, enabled control in tab order when msg is
  // Tab pressed inside this window; true when it did.
  bool TabKey(const MSG& msg);

  // Components, in declared order, but for the clean-ups' check boxes, which Control finds by
  // name; the window owns them.
  std::unique_ptr<TTovakButton> cbCancel;
  std::unique_ptr<TTovakButton> cbGO;
  std::unique_ptr<Win32AutoIni> AutoSave;
  HWND MyTimeZone = nullptr;
  HWND Label1 = nullptr;
  HWND Label2 = nullptr;
  std::unique_ptr<TSpEdit> MyCountry;
  HWND UseOpt = nullptr;

  static constexpr const wchar_t* kClassName = L"TTidraMain";

 private:
  Win32TidraMain(SetupPlatform& platform, std::unique_ptr<Win32TidraMainView> view);
  void CreateComponents(SetupPlatform& platform);
  HWND* Field(const std::string& name);
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam);
  // Lays the window out again for a screen of another density, in the frame the system suggests.
  void Rescale(int dpi, const RECT& suggested);

  std::unique_ptr<Win32TidraMainView> view_;
  HWND window_ = nullptr;
  HFONT font_ = nullptr;
  int dpi_ = 96;  // the density the window is laid out for
  HWND focus_ = nullptr;  // the control that had the focus when the window was deactivated
  std::vector<std::pair<int, const char*>> tab_order_;  // (tab index, name)
};

}  // namespace tidra::win32
