/*
 * A numeric edit field with an up and down arrow pair, built from a subclassed system EDIT and a
 * small child window at its right edge. Keys, arrows and timer ticks go through Step, which reads
 * the text as a number and writes it back through SetValue; rules_ decides about range, length and
 * characters. The number is kept only as the edit's text. A change of alignment replaces the edit
 * window, so callers must not hold on to its handle. The window belongs to its parent, not to this
 * object.
 */
#include "ui/win32/sp_edit.h"

#include <string>
#include <vector>

#include "core/controls/single_line.h"
#include "core/text/exception.h"
#include "ui/win32/win32_ui.h"

#include <commctrl.h>

namespace tidra::win32 {
namespace {

// In pixels at 96 dots per inch; PlaceArrows scales it.
constexpr int kArrowWidth = 15;
constexpr wchar_t kArrowsClass[] = L"TidraSpinArrows";
constexpr UINT_PTR kRepeatTimer = 1;

// The count returned includes the terminating null, so more than 1 means that there is a
// separator. Only its first character is used, and a null character stands for none.
wchar_t DecimalSeparator() {
  wchar_t separator[8] = {};
  return GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8) > 1 ? separator[0]
                                                                              : L'\0';
}

// Empty when the clipboard holds no Unicode text or cannot be opened. The data handle remains the
// clipboard's: it is unlocked but not freed, and the text is copied out before the clipboard is
// closed.
std::wstring ClipboardText(HWND owner) {
  std::wstring text;
  if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboard(owner)) return text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = chars;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

// The properties that the form keeps with a window (its name, its tag), which a window made again
// takes over.
BOOL CALLBACK CopyProperty(HWND from, LPWSTR name, HANDLE value, ULONG_PTR to) {
  (void)from;
  // A property's name may be an atom instead of a string; such a value must be passed on as an
  // atom, not read as characters.
  if (IS_INTRESOURCE(name)) {
    SetPropW(reinterpret_cast<HWND>(to), MAKEINTATOM(reinterpret_cast<ULONG_PTR>(name)), value);
  } else {
    SetPropW(reinterpret_cast<HWND>(to), name, value);
  }
  // TRUE carries on with the next property.
  return TRUE;
}

}  // namespace

TSpEdit::TSpEdit(HWND parent, int id, RECT bounds)
    : parent_(parent), id_(id), bounds_(bounds), dpi_(WindowDpi(parent)) {
  MakeWindow(0);
  SetWindowTextW(edit_, L"0");
}

TSpEdit::~TSpEdit() {
  // The window outlives this object, so the edit's messages must stop coming here. edit_ is
  // already null if the window was destroyed first.
  if (edit_ != nullptr && IsWindow(edit_)) RemoveWindowSubclass(edit_, &TSpEdit::EditProc, 0);
}

// An edit takes its alignment from its creation style, which is why SetAlignment makes a new
// window. An unexpected value is treated as right-justified.
DWORD TSpEdit::AlignmentStyle(TAlignment alignment) {
  switch (alignment) {
    case TAlignment::taLeftJustify:
      return ES_MULTILINE | ES_LEFT;
    case TAlignment::taCenter:
      return ES_MULTILINE | ES_CENTER;
    case TAlignment::taRightJustify:
    default:
      return ES_MULTILINE | ES_RIGHT;
  }
}

// Makes both windows from the current members, for the first time and again for SetAlignment.
// extra_style carries over what those members do not hold, such as ES_READONLY.
void TSpEdit::MakeWindow(DWORD extra_style) {
  const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPCHILDREN | ES_AUTOHSCROLL |
                      AlignmentStyle(alignment_) | extra_style;
  edit_ = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", style, bounds_.left, bounds_.top,
                          bounds_.right - bounds_.left, bounds_.bottom - bounds_.top, parent_,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(id_)),
                          GetModuleHandleW(nullptr), nullptr);
  if (edit_ == nullptr) throw Exception("Cannot create the spin edit window");
  RegisterOwnClass(kArrowsClass, nullptr);
  // A child of the edit, so it moves and is destroyed with it; WS_CLIPCHILDREN above keeps the
  // edit from painting over it. It has no size until PlaceArrows.
  arrows_ = CreateWindowExW(0, kArrowsClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, edit_, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
  SetWindowLongPtrW(arrows_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(arrows_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TSpEdit::ArrowsProc));
  PlaceArrows();
  SendMessageW(edit_, EM_LIMITTEXT, static_cast<WPARAM>(rules_.MaxLength), 0);
  // Subclassed last, so the edit's creation and first settings do not pass through OnMessage.
  SetWindowSubclass(edit_, &TSpEdit::EditProc, 0, reinterpret_cast<DWORD_PTR>(this));
}

void TSpEdit::SetAlignment(TAlignment alignment) {
  if (alignment == alignment_) return;
  alignment_ = alignment;
  if (edit_ == nullptr) return;
  HWND old = edit_;
  // Everything the old window alone knows is read before edit_ points to the new one, since Text
  // works on edit_.
  const std::wstring text = Text();
  const bool modified = SendMessageW(old, EM_GETMODIFY, 0, 0) != 0;
  const bool focused = GetFocus() == old;
  const LRESULT font = SendMessageW(old, WM_GETFONT, 0, 0);
  const DWORD kept_style = static_cast<DWORD>(GetWindowLongPtrW(old, GWL_STYLE)) & ES_READONLY;
  // Must come before DestroyWindow: the old window losing the focus would otherwise run the
  // WM_KILLFOCUS check here, against the new edit.
  RemoveWindowSubclass(old, &TSpEdit::EditProc, 0);
  // Made again where the old one stands now, which a change of density may have moved.
  GetWindowRect(old, &bounds_);
  // From screen to parent coordinates; the rectangle is converted as its two corner points.
  MapWindowPoints(nullptr, parent_, reinterpret_cast<POINT*>(&bounds_), 2);
  MakeWindow(kept_style);
  // Where the old window stood among its siblings, so the walk of the form finds it in its place.
  SetWindowPos(edit_, old, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EnumPropsExW(old, &CopyProperty, reinterpret_cast<LPARAM>(edit_));
  SendMessageW(edit_, WM_SETFONT, static_cast<WPARAM>(font), FALSE);
  SetWindowTextW(edit_, text.c_str());
  // After the text, because setting the text clears the modified flag.
  SendMessageW(edit_, EM_SETMODIFY, modified ? TRUE : FALSE, 0);
  DestroyWindow(old);
  if (focused) SetFocus(edit_);
}

std::wstring TSpEdit::Text() const {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(edit_)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(edit_, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::int32_t TSpEdit::Value() const { return rules_.ValueOf(Cp932FromWide(Text())); }

// The value is brought into range before it is shown. The edit's length limit holds back typing
// only, not text set this way.
void TSpEdit::SetValue(std::int32_t value) {
  SetWindowTextW(edit_, std::to_wstring(rules_.CheckValue(value)).c_str());
}

bool TSpEdit::ReadOnly() const { return (GetWindowLongPtrW(edit_, GWL_STYLE) & ES_READONLY) != 0; }

void TSpEdit::SetReadOnly(bool value) { SendMessageW(edit_, EM_SETREADONLY, value ? TRUE : FALSE, 0); }

void TSpEdit::SetMaxLength(std::int32_t value) {
  // A negative length counts as 0, for which the edit applies its largest limit.
  rules_.MaxLength = value < 0 ? 0 : value;
  SendMessageW(edit_, EM_LIMITTEXT, static_cast<WPARAM>(rules_.MaxLength), 0);
}

void TSpEdit::Beep() {
  if (beep_)
    beep_();
  else
    MessageBeep(0);
}

// Direction 1 is up and -1 is down. Only read-only stops a step, with a beep; a field with
// EditorEnabled off can still be stepped.
void TSpEdit::Step(int direction) {
  if (ReadOnly()) {
    Beep();
    return;
  }
  SetValue(rules_.Stepped(Value(), direction));
}

// The clipboard's text, cut at its first line break and to the room MaxLength leaves, replaces
// the selection; no character filter.
void TSpEdit::Paste() {
  if (!rules_.EditorEnabled || ReadOnly()) return;
  std::u16string clip;
  for (wchar_t c : ClipboardText(edit_)) clip.push_back(static_cast<char16_t>(c));
  int pos = static_cast<int>(clip.size());
  KeepSingleLine(clip, pos);
  DWORD start = 0;
  DWORD end = 0;
  // The selected length goes into the room as well, because the pasted text takes the selection's
  // place.
  SendMessageW(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  const int room = rules_.RoomFor(GetWindowTextLengthW(edit_), static_cast<int>(end - start));
  if (static_cast<int>(clip.size()) > room) clip.resize(static_cast<std::size_t>(room));
  const std::wstring text(clip.begin(), clip.end());
  // TRUE lets the user undo the paste.
  SendMessageW(edit_, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
}

LRESULT CALLBACK TSpEdit::EditProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                   UINT_PTR /*id*/, DWORD_PTR self) {
  return reinterpret_cast<TSpEdit*>(self)->OnMessage(window, message, wparam, lparam);
}

LRESULT TSpEdit::OnMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_KEYDOWN:
      // After the step the key still goes on to the edit.
      if (wparam == VK_UP) Step(1);
      if (wparam == VK_DOWN) Step(-1);
      break;
    case WM_CHAR:
      // A refused character ends here with a beep and does not reach the edit. The separator is
      // asked for each time, so a changed regional setting takes effect at once.
      if (!rules_.IsValidChar(static_cast<char16_t>(wparam), static_cast<char16_t>(DecimalSeparator()))) {
        Beep();
        return 0;
      }
      break;
    case WM_PASTE:
      Paste();
      return 0;
    case WM_SETFONT:  // a new font sets the margins anew from the font
    case WM_SIZE: {
      // The edit goes first, so that its own new margins are then replaced by the one that keeps
      // room for the arrows.
      const LRESULT result = DefSubclassProc(window, message, wparam, lparam);
      if (window == edit_) PlaceArrows();
      return result;
    }
    case WM_CUT:
      if (!rules_.EditorEnabled || ReadOnly()) return 0;
      break;
    case WM_KILLFOCUS: {
      const LRESULT result = DefSubclassProc(window, message, wparam, lparam);
      // While typing, the text may be out of range; it is corrected when the field is left. A
      // value within the range leaves the text as typed.
      const std::int32_t value = Value();
      if (rules_.CheckValue(value) != value) SetValue(value);
      return result;
    }
    case WM_NCDESTROY:
      RemoveWindowSubclass(window, &TSpEdit::EditProc, 0);
      // When SetAlignment destroys the replaced window, edit_ already names the new one and must
      // be kept.
      if (window == edit_) edit_ = nullptr;
      break;
    default:
      break;
  }
  return DefSubclassProc(window, message, wparam, lparam);
}

void TSpEdit::SetDpi(int dpi) {
  dpi_ = dpi;
  if (edit_ != nullptr) PlaceArrows();
}

void TSpEdit::PlaceArrows() {
  // At the right edge, as wide as the screen's density makes them; the text never runs under them.
  RECT client;
  GetClientRect(edit_, &client);
  const int width = Scaled(kArrowWidth, dpi_);
  if (arrows_ != nullptr) MoveWindow(arrows_, client.right - width, 0, width, client.bottom, TRUE);
  // The right margin is the high word of the argument; EC_RIGHTMARGIN leaves the left margin as it
  // is.
  SendMessageW(edit_, EM_SETMARGINS, EC_RIGHTMARGIN, MAKELPARAM(0, width));
}

// The arrow pair: a press on an arrow takes the focus into the field and holds the arrow down;
// letting go over it steps once, and held down it repeats the step while the pointer stays over
// it, as the field's arrows do in the form's toolkit.
LRESULT CALLBACK TSpEdit::ArrowsProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = reinterpret_cast<TSpEdit*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  return self->OnArrowsMessage(window, message, wparam, lparam);
}

// Returns 1 for the upper arrow, -1 for the lower and 0 outside, the same signs that Step takes.
// With a height of 21 the half is 10, so y from 0 to 9 is up and 10 to 20 is down.
int TSpEdit::ArrowAt(HWND window, LPARAM lparam) {
  RECT client;
  GetClientRect(window, &client);
  // Read as signed, because with the mouse captured the pointer can be left of or above the
  // window, at negative coordinates.
  const POINT at{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
  if (!PtInRect(&client, at)) return 0;
  return at.y < client.bottom / 2 ? 1 : -1;
}

// Ends the press without a step. It may run twice for one release, which changes nothing further.
void TSpEdit::EndPress(HWND window) {
  KillTimer(window, kRepeatTimer);
  pressed_arrow_ = 0;
  pressed_over_ = false;
  InvalidateRect(window, nullptr, FALSE);
}

LRESULT TSpEdit::OnArrowsMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_LBUTTONDOWN: {
      const int arrow = ArrowAt(window, lparam);
      if (arrow == 0) return 0;
      if (GetFocus() != edit_) SetFocus(edit_);
      // Capture brings the moves and the release here even when the pointer has left the arrows.
      SetCapture(window);
      pressed_arrow_ = arrow;
      pressed_over_ = true;
      // Nothing steps yet: the first step comes from this timer or from the release, whichever is
      // first.
      SetTimer(window, kRepeatTimer, kSpinRepeatDelayMs, nullptr);
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    }
    case WM_MOUSEMOVE:
      // Repaints only when the pointer enters or leaves the held arrow, not on every move.
      if (pressed_arrow_ != 0 && (ArrowAt(window, lparam) == pressed_arrow_) != pressed_over_) {
        pressed_over_ = !pressed_over_;
        InvalidateRect(window, nullptr, FALSE);
      }
      return 0;
    case WM_TIMER:
      if (wparam == kRepeatTimer && pressed_arrow_ != 0) {
        // The same timer id replaces the running timer, so the starting delay gives way to the
        // repeat interval. Ticks go on while the pointer is off the arrow, but do not step.
        SetTimer(window, kRepeatTimer, kSpinRepeatIntervalMs, nullptr);
        if (pressed_over_) Step(pressed_arrow_);
      }
      return 0;
    case WM_LBUTTONUP:
      if (pressed_arrow_ != 0) {
        // Copied first, because ReleaseCapture sends WM_CAPTURECHANGED at once and EndPress clears
        // pressed_arrow_. A release over the arrow adds a step to those of the timer: three ticks
        // and the release make four.
        const int arrow = pressed_arrow_;
        const bool over = ArrowAt(window, lparam) == arrow;
        ReleaseCapture();  // WM_CAPTURECHANGED ends the press
        EndPress(window);
        if (over) Step(arrow);
      }
      return 0;
    case WM_CAPTURECHANGED:
      // Another window took the capture, so the press is dropped without a step.
      if (pressed_arrow_ != 0) EndPress(window);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the arrows cover every pixel
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      RECT client;
      GetClientRect(window, &client);
      // The same split as in ArrowAt, so what is drawn matches what is hit; with an odd height the
      // lower arrow is one pixel taller.
      const int half = client.bottom / 2;
      for (const int arrow : {1, -1}) {
        RECT r = client;
        if (arrow == 1) r.bottom = half; else r.top = half;
        const UINT pushed = pressed_arrow_ == arrow && pressed_over_ ? DFCS_PUSHED : 0;
        DrawFrameControl(dc, &r, DFC_SCROLL, (arrow == 1 ? DFCS_SCROLLUP : DFCS_SCROLLDOWN) | pushed);
      }
      EndPaint(window, &ps);
      return 0;
    }
    case WM_NCDESTROY:
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace tidra::win32
