/*
 * Turns a bare child window into a push button: input messages set a few flags, the flags decide
 * how the core's face is drawn, and a completed press is reported to the parent. Messages enter
 * through WindowProc, which finds the object in the window's user data and hands them to
 * OnMessage. Mouse and Space share pressed_, with mouse_captured_ and space_down_ recording which
 * of them holds it. The overrides near the end read size, caption and enabled state from the live
 * window, so no copy can fall out of step.
 */
#include "ui/win32/tovak_button.h"

#include "core/text/exception.h"
#include "ui/win32/win32_ui.h"

namespace tidra::win32 {
namespace {

// GetKeyState is negative while a key is down (its high bit is set). It gives the state as of the
// message being handled, not of the moment of the call.
bool ModifierHeld() {
  return GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0;
}

}  // namespace

TTovakButton::TTovakButton(HWND parent, int id, const std::wstring& caption, RECT bounds) {
  // No CS_DBLCLKS: the second press of a double click arrives as a press, and clicks again.
  RegisterOwnClass(kClassName, nullptr);
  window_ = CreateWindowExW(0, kClassName, caption.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                            bounds.left, bounds.top, bounds.right - bounds.left,
                            bounds.bottom - bounds.top, parent,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                            GetModuleHandleW(nullptr), nullptr);
  if (window_ == nullptr) throw Exception("Cannot create the button window");
  canvas_.Owner = window_;
  // The order matters: the class starts with DefWindowProcW, and the object's address is stored
  // before WindowProc is installed, so the first message WindowProc gets already finds its object.
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TTovakButton::WindowProc));
}

// Does not destroy the window, which goes with its parent. A window that outlives the object is
// handed back to DefWindowProcW, so that no later message reaches freed memory.
TTovakButton::~TTovakButton() {
  if (window_ != nullptr && IsWindow(window_)) {
    SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DefWindowProcW));
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  }
}

LRESULT CALLBACK TTovakButton::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = reinterpret_cast<TTovakButton*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  return self->OnMessage(message, wparam, lparam);
}

void TTovakButton::Paint(HDC dc) {
  const GdiCanvasBinding binding(canvas_, dc);
  DrawButton(canvas_, {pressed_, !IsWindowEnabled(window_), GetFocus() == window_});
}

// The early return spares a repaint for each key repeat of a held Space and each captured mouse
// move that changes nothing.
void TTovakButton::SetPressed(bool pressed) {
  if (pressed == pressed_) return;
  pressed_ = pressed;
  InvalidateRect(window_, nullptr, FALSE);
}

// Sent, not posted: the parent's handler has finished when this returns. The callers touch no
// member afterwards.
void TTovakButton::Click() {
  SendMessageW(GetParent(window_), WM_COMMAND,
               MAKEWPARAM(GetDlgCtrlID(window_), BN_CLICKED), reinterpret_cast<LPARAM>(window_));
}

LRESULT TTovakButton::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window_, &ps);
      Paint(dc);
      EndPaint(window_, &ps);
      return 0;
    }
    case WM_PRINTCLIENT:
      Paint(reinterpret_cast<HDC>(wparam));
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the face covers every pixel
    case WM_SETFONT:
      font_ = reinterpret_cast<HFONT>(wparam);
      if (LOWORD(lparam) != 0) InvalidateRect(window_, nullptr, FALSE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(font_);
    case WM_SETTEXT:
    case WM_ENABLE: {
      // The default handling comes first because it stores the new text, which Caption() reads
      // back at the next paint.
      const LRESULT result = DefWindowProcW(window_, message, wparam, lparam);
      InvalidateRect(window_, nullptr, FALSE);
      return result;
    }
    case WM_SETFOCUS:
      SetButtonStyle(true);
      InvalidateRect(window_, nullptr, FALSE);
      return 0;
    case WM_KILLFOCUS:
      SetButtonStyle(false);
      // Forgetting the held Space here means that its release, if focus has come back by then,
      // does not click.
      space_down_ = false;
      SetPressed(false);
      InvalidateRect(window_, nullptr, FALSE);
      return 0;
    case WM_LBUTTONDOWN:
      SetFocus(window_);
      SetCapture(window_);
      mouse_captured_ = true;
      SetPressed(true);
      return 0;
    case WM_MOUSEMOVE: {
      RECT client;
      GetClientRect(window_, &client);
      // The coordinates are signed: under capture a pointer 5 pixels left of the button arrives as
      // 0xFFFB, which must read as -5, not 65531.
      const POINT at{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
      const bool inside = PtInRect(&client, at) != FALSE;
      // While the button holds the capture its moves come here from anywhere, and no leave
      // message comes: the pointer's crossing of the edge is the enter or the leave.
      if (inside && !hovered_) {
        hovered_ = true;
        // A TME_LEAVE request is used up by the one message it produces, so each entry asks anew.
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window_, 0};
        TrackMouseEvent(&track);
        MouseEnter();
      } else if (!inside && hovered_) {
        hovered_ = false;
        MouseLeave();
      }
      // Dragging out lifts the button and dragging back presses it again, so pressed_ at the
      // release tells whether the pointer was inside.
      if (mouse_captured_) SetPressed(inside);
      return 0;
    }
    case WM_MOUSELEAVE:
      if (hovered_) {
        hovered_ = false;
        MouseLeave();
      }
      return 0;
    case WM_LBUTTONUP:
      if (mouse_captured_) {
        // Read before ReleaseCapture, which sends WM_CAPTURECHANGED at once and so clears pressed_
        // before the next line runs.
        const bool click = pressed_;
        ReleaseCapture();  // WM_CAPTURECHANGED clears the pressed look
        if (click) Click();
      }
      return 0;
    case WM_CAPTURECHANGED:
      mouse_captured_ = false;
      // Capture can also be taken away by another window; the press then ends without a click. A
      // Space still held keeps the button down.
      if (!space_down_) SetPressed(false);
      // Let go outside, the leave message no longer comes: a later move over the button enters
      // it again.
      if (hovered_) {
        // If the pointer is already outside, Windows answers this request with WM_MOUSELEAVE
        // straight away, and hovered_ is cleared there.
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window_, 0};
        TrackMouseEvent(&track);
      }
      return 0;
    case WM_KEYDOWN:
      // Space clicks on its release, Enter on its press, so a held Enter clicks again with each
      // repeat. Space is not taken as a press while the mouse holds the button.
      if (wparam == VK_SPACE && !mouse_captured_) {
        space_down_ = true;
        SetPressed(true);
        return 0;
      }
      if (wparam == VK_RETURN && !ModifierHeld()) {
        Click();
        return 0;
      }
      break;
    case WM_KEYUP:
      if (wparam == VK_SPACE && space_down_) {
        space_down_ = false;
        SetPressed(false);
        Click();
        return 0;
      }
      break;
    case WM_GETDLGCODE:
      // DLGC_WANTALLKEYS makes a dialog-style message loop pass Enter to the button instead of
      // acting on it itself.
      return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON | DLGC_WANTALLKEYS;
    default:
      break;
  }
  return DefWindowProcW(window_, message, wparam, lparam);
}

int TTovakButton::ButtonWidth() const {
  RECT r;
  GetClientRect(window_, &r);
  return r.right - r.left;
}

int TTovakButton::ButtonHeight() const {
  RECT r;
  GetClientRect(window_, &r);
  return r.bottom - r.top;
}

TPoint TTovakButton::ScreenOrigin() const {
  POINT p{0, 0};
  ClientToScreen(window_, &p);
  return {p.x, p.y};
}

TPoint TTovakButton::PointerPos() const {
  POINT p{};
  if (cursor_source_)
    p = cursor_source_();
  else
    GetCursorPos(&p);
  return {p.x, p.y};
}

bool TTovakButton::ButtonEnabled() const { return IsWindowEnabled(window_) != FALSE; }

std::string TTovakButton::Caption() const {
  // One more than the length leaves room for the terminator, which the resize cuts off again: "OK"
  // needs 3 characters and GetWindowTextW returns 2. The reported length may exceed the real one,
  // so the returned count decides.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window_)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window_, text.data(), static_cast<int>(text.size()))));
  return Cp932FromWide(text);
}

// RDW_UPDATENOW has WM_PAINT handled before this returns, whereas Invalidate leaves the painting
// to the message loop.
void TTovakButton::RepaintNow() {
  RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void TTovakButton::Invalidate() { InvalidateRect(window_, nullptr, FALSE); }

}  // namespace tidra::win32
