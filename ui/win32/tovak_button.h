#pragma once
// TTovakButton on Win32: a window class of its own that paints its whole face with the core's
// face (core/controls/tovak_button_face.h) on a GDI canvas, for WM_PAINT and WM_PRINTCLIENT
// alike. It clicks as a push button does (a press and release inside it, Space, Enter while it
// has the focus; each press of a double click is a press) and tells its parent by WM_COMMAND with
// BN_CLICKED. The pointer's entry comes from WM_MOUSEMOVE, its exit from TrackMouseEvent's
// WM_MOUSELEAVE; it is the window's active button while it holds the focus (the form has no
// default button).

#include <functional>
#include <string>

#include "core/controls/tovak_button_face.h"
#include "ui/win32/gdi_canvas.h"

#include <windows.h>

namespace tidra::win32 {

class TTovakButton : public TovakButtonFace {
 public:
  // Makes the button's window as a child of parent with the command id and caption (UTF-16).
  TTovakButton(HWND parent, int id, const std::wstring& caption, RECT bounds);
  ~TTovakButton() override;
  TTovakButton(const TTovakButton&) = delete;
  TTovakButton& operator=(const TTovakButton&) = delete;

  HWND Handle() const { return window_; }
  // Paints the whole button onto dc (the button's client coordinates).
  void Paint(HDC dc);
  // Where the pointer is, in screen coordinates (GetCursorPos when none is set).
  void SetCursorPosSource(std::function<POINT()> source) { cursor_source_ = std::move(source); }
  bool Pressed() const { return pressed_; }

  static constexpr const wchar_t* kClassName = L"TTovakButton";

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam);
  void SetPressed(bool pressed);
  void Click();

  int ButtonWidth() const override;
  int ButtonHeight() const override;
  TPoint ScreenOrigin() const override;
  TPoint PointerPos() const override;
  bool ButtonEnabled() const override;
  std::string Caption() const override;
  void RepaintNow() override;
  void Invalidate() override;

  HWND window_ = nullptr;
  GdiCanvas canvas_{nullptr};
  HFONT font_ = nullptr;
  std::function<POINT()> cursor_source_;
  bool pressed_ = false;
  bool mouse_captured_ = false;
  bool space_down_ = false;
  bool hovered_ = false;  // the pointer was last seen over the button
};

}  // namespace tidra::win32
