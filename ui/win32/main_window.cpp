/*
 * Builds the main form's window from the core's layout table and handles its messages, its
 * keyboard focus and changes of screen density. Construction has a fixed order: the view, which
 * the base class is built from, then the window with its controls, then FormCreate. Controls are
 * looked up by the name kept with their windows, so one whose window was made again is still
 * found. Button clicks enter the logic through Guarded, and the view answers by control name. The
 * destructor takes down the control objects first, then the window, then the font.
 */
#include "ui/win32/main_window.h"

#include <algorithm>
#include <array>

#include "core/app/form_view.h"
#include "core/app/main_form_layout.h"
#include "core/text/cp932.h"
#include "core/text/exception.h"
#include "ui/win32/win32_ui.h"

namespace tidra::win32 {

// The window's controls by name, which the core makes the logic's view of the form from.
class Win32TidraMainView : public FormControls {
 public:
  // Runs before the window's own members exist, so the reference is only bound here; the handles
  // behind it are valid once CreateComponents has run.
  explicit Win32TidraMainView(Win32TidraMain& window) : window_(window) {}

  bool Checked(std::string_view name) override {
    // A box in the indeterminate state counts as not checked.
    return SendMessageW(Named(name), BM_GETCHECK, 0, 0) == BST_CHECKED;
  }
  void HideControl(std::string_view name) override { ShowWindow(Named(name), SW_HIDE); }
  std::string Text(std::string_view name) override {
    HWND edit = Named(name);
    // One extra place for the terminating null that GetWindowTextW writes. The reported length may
    // be larger than the real one, so the string is then cut to the count actually copied.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
    return Cp932FromWide(text);
  }
  std::int32_t Value(std::string_view name) override {
    // Only MyCountry holds a number, so any other name raises, as does a call made before
    // MyCountry exists. Named raises by itself for a name that is not on the form.
    if (!window_.MyCountry || window_.MyCountry->Handle() != Named(name)) {
      throw Exception("the form has no spin edit " + std::string(name));
    }
    return window_.MyCountry->Value();
  }
  TAutoIni& AutoSave() override { return *window_.AutoSave; }
  void HideForm() override { ShowWindow(window_.Handle(), SW_HIDE); }

 private:
  // The form's control of that name; a name the form does not have raises.
  HWND Named(std::string_view name) {
    HWND control = window_.Control(std::string(name));
    if (control == nullptr) throw Exception("the form has no such control: " + std::string(name));
    return control;
  }

  Win32TidraMain& window_;

 public:
  // Stands after window_ because members are initialised in declared order and this one is handed
  // *this.
  FormView view{*this, MainFormComponents()};
};

namespace {

constexpr int kFirstControlId = 100;
#ifndef WM_DPICHANGED
constexpr UINT WM_DPICHANGED = 0x02E0;
#endif
// No sizing border and no minimise or maximise box. FrameSize must use the same two style values
// as CreateWindowExW, or the client area would not come out at the layout's size.
constexpr DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
// The dialog border: a modal frame, without the icon in the caption.
constexpr DWORD kFormExStyle = WS_EX_DLGMODALFRAME;

// Where a control of the layout stands at dpi.
RECT Bounds(const FormComponentLayout& component, int dpi) {
  // The right edge is scaled from left plus width, not summed from two scaled numbers, so controls
  // that share an edge in the layout still share it after rounding.
  return {Scaled(component.left, dpi), Scaled(component.top, dpi),
          Scaled(component.left + component.width, dpi), Scaled(component.top + component.height, dpi)};
}

HWND MakeChild(HWND parent, const wchar_t* type, DWORD style, DWORD ex_style,
               const FormComponentLayout& component, int id, int dpi) {
  const RECT r = Bounds(component, dpi);
  // For a child window the menu argument carries the control's id, which GetDlgCtrlID reads back.
  HWND child = CreateWindowExW(ex_style, type, WideFromUtf8(component.caption).c_str(),
                               WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                               r.bottom - r.top, parent,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                               GetModuleHandleW(nullptr), nullptr);
  if (child == nullptr) throw Exception("Cannot create the window's controls");
  return child;
}

// The form's outer size for its client area at dpi.
SIZE FrameSize(int dpi) {
  // AdjustWindowRectEx grows the rectangle outwards, so left and top become negative and the size
  // has to be taken as a difference.
  RECT frame{0, 0, Scaled(kFormClientWidth, dpi), Scaled(kFormClientHeight, dpi)};
  AdjustWindowRectEx(&frame, kFormStyle, FALSE, kFormExStyle);
  return {frame.right - frame.left, frame.bottom - frame.top};
}

}  // namespace

// Makes the view first and delegates, because the base class needs it before any member of this
// class is initialised.
Win32TidraMain::Win32TidraMain(SetupPlatform& platform)
    : Win32TidraMain(platform, std::make_unique<Win32TidraMainView>(*this)) {}

// The base is initialised before view_, so it reads view->view while the parameter still owns the
// object. The move changes only the owner, and the view's address stays the same.
Win32TidraMain::Win32TidraMain(SetupPlatform& platform, std::unique_ptr<Win32TidraMainView> view)
    : TTidraMain(view->view, platform), view_(std::move(view)) {
  CreateComponents(platform);
  Guarded([this] { FormCreate(); });
}

Win32TidraMain::~Win32TidraMain() {
  // The controls' objects go before their windows; the windows go with the form.
  cbCancel.reset();
  cbGO.reset();
  MyCountry.reset();
  AutoSave.reset();
  if (window_ != nullptr) {
    // From here WindowProc finds no object and passes the messages of DestroyWindow to the default
    // procedure instead of to a half-destroyed form.
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
  // Deleted after the window, because the controls use this font until they are destroyed.
  if (font_ != nullptr) DeleteObject(font_);
}

void Win32TidraMain::CreateComponents(SetupPlatform& platform) {
  // A system colour index plus one is the form in which a window class takes a system colour as
  // its background brush.
  RegisterOwnClass(kClassName, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1)));
  // The density is read from a window, so the frame is first made for 96 and resized afterwards if
  // the screen differs.
  const SIZE frame = FrameSize(96);
  window_ = CreateWindowExW(kFormExStyle, kClassName, WideFromUtf8(kFormCaption).c_str(), kFormStyle,
                            kFormLeft, kFormTop, frame.cx, frame.cy, nullptr, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
  if (window_ == nullptr) throw Exception("Cannot create the main window");
  // The layout is made for 96 dots per inch; at the screen's own density it is scaled.
  dpi_ = WindowDpi(window_);
  if (dpi_ != 96) {
    const SIZE scaled = FrameSize(dpi_);
    SetWindowPos(window_, nullptr, 0, 0, scaled.cx, scaled.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // The object pointer goes in before the procedure, so WindowProc can reach this object from the
  // first message it gets. Messages sent during CreateWindowExW went to the class's own procedure.
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Win32TidraMain::WindowProc));
  SetFormName(window_, "TidraMain");
  // The program's icon for the task bar and the switcher; a dialog frame shows none in its caption.
  const HINSTANCE program = GetModuleHandleW(nullptr);
  for (const auto& [which, metric] : {std::pair{ICON_BIG, SM_CXICON}, std::pair{ICON_SMALL, SM_CXSMICON}}) {
    const int size = GetSystemMetrics(metric);
    // A shared icon belongs to the system and must not be destroyed here. When the resource is not
    // found the window simply keeps no icon of that size.
    if (HANDLE icon = LoadImageW(program, MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, LR_SHARED)) {
      SendMessageW(window_, WM_SETICON, which, reinterpret_cast<LPARAM>(icon));
    }
  }
  font_ = MakeFormFont(dpi_);

  // Creation order, which is also the order of the window's children.
  int id = kFirstControlId;
  for (const FormComponentLayout& component : MainFormComponents()) {
    HWND made = nullptr;
    switch (component.kind) {
      case FormComponentKind::kLabel:
        made = MakeChild(window_, L"STATIC", SS_LEFT | SS_NOPREFIX, 0, component, id, dpi_);
        break;
      case FormComponentKind::kCheckBox:
        made = MakeChild(window_, L"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, 0, component, id, dpi_);
        SendMessageW(made, BM_SETCHECK, component.ticked ? BST_CHECKED : BST_UNCHECKED, 0);
        break;
      case FormComponentKind::kEdit:
        // No length limit: the system's largest.
        made = MakeChild(window_, L"EDIT", ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP,
                         WS_EX_CLIENTEDGE, component, id, dpi_);
        SendMessageW(made, EM_LIMITTEXT, 0, 0);
        break;
      case FormComponentKind::kButton: {
        // TTovakButton makes its own window, so the handle is fetched from it for the name and
        // font steps after the switch. Of the layout's buttons, cbGO is told by its name; any
        // other goes to cbCancel.
        auto button = std::make_unique<TTovakButton>(window_, id, WideFromUtf8(component.caption),
                                                     Bounds(component, dpi_));
        made = button->Handle();
        (std::string(component.name) == "cbGO" ? cbGO : cbCancel) = std::move(button);
        break;
      }
      case FormComponentKind::kSpinEdit:
        MyCountry = std::make_unique<TSpEdit>(window_, id, Bounds(component, dpi_));
        MyCountry->SetMaxLength(kCountryMaxLength);
        // The range first: SetValue clamps to it.
        MyCountry->SetMinValue(kCountryMin);
        MyCountry->SetMaxValue(kCountryMax);
        MyCountry->SetValue(kCountryValue);
        made = MyCountry->Handle();
        break;
    }
    SetFormName(made, component.name);
    SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    // Only some controls have a handle member. The rest get null from Field and are reached
    // through Control.
    if (HWND* field = Field(component.name)) *field = made;
    // A negative tab index keeps a control, such as a label, out of the Tab walk.
    if (component.tab_order >= 0) tab_order_.emplace_back(component.tab_order, component.name);
    ++id;
  }
  // Pairs sort by their first part, so the list ends up in order of tab index, whatever the
  // creation order was.
  std::sort(tab_order_.begin(), tab_order_.end());

  // Last, after every control; the rest of its settings keep their defaults (no size, no tag
  // filter, the file beside the executable).
  AutoSave = std::make_unique<Win32AutoIni>(window_, platform.settings_host, platform.settings_files);
  AutoSave->SetSection("Tidra");
  AutoSave->SetCheckControls(TCheckControls::All().Without(TCheckControl::ccListBox));
  AutoSave->SetCheckWinState(true);
}

// Gives the address of the member that holds the handle of the named control, so that
// CreateComponents can fill it in; null when the control has no such member.
HWND* Win32TidraMain::Field(const std::string& name) {
  static const std::pair<const char*, HWND Win32TidraMain::*> kFields[] = {
      {"MyTimeZone", &Win32TidraMain::MyTimeZone},
      {"Label1", &Win32TidraMain::Label1},
      {"Label2", &Win32TidraMain::Label2},
      {"UseOpt", &Win32TidraMain::UseOpt},
  };
  for (const auto& [field_name, field] : kFields)
    if (name == field_name) return &(this->*field);
  return nullptr;
}

// Looks at direct children only and takes the first match, so windows nested inside a control,
// like the spin edit's arrows, are not searched.
HWND Win32TidraMain::Control(const std::string& name) const {
  for (HWND child = GetWindow(window_, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT))
    if (FormName(child) == name) return child;
  return nullptr;
}

std::vector<HWND> Win32TidraMain::TabOrder() const {
  std::vector<HWND> order;
  // By name: the spin edit's window is made again when its alignment changes.
  for (const auto& [index, name] : tab_order_) {
    (void)index;
    if (HWND window = Control(name)) order.push_back(window);
  }
  return order;
}

// Meant to be asked before the message is dispatched. False leaves the message to the loop; Tab
// with Ctrl or Alt held is left alone too.
bool Win32TidraMain::TabKey(const MSG& msg) {
  if (msg.message != WM_KEYDOWN || msg.wParam != VK_TAB) return false;
  if (GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0) return false;
  if (msg.hwnd != window_ && !IsChild(window_, msg.hwnd)) return false;
  const std::vector<HWND> order = TabOrder();
  if (order.empty()) return false;
  const int count = static_cast<int>(order.size());
  HWND focus = GetFocus();
  int at = -1;
  // The focus may sit on a window inside a control, which counts as the control itself. If it is
  // on none of them, at stays -1.
  for (int i = 0; i < count; ++i)
    if (order[static_cast<std::size_t>(i)] == focus || IsChild(order[static_cast<std::size_t>(i)], focus)) at = i;
  const int step = GetKeyState(VK_SHIFT) < 0 ? -1 : 1;
  for (int n = 1; n <= count; ++n) {
    // Adding count twice keeps the left side of % from going negative. With 3 controls and the
    // focus on the last, Tab gives (2 + 1 + 6) % 3 = 0, the first. Without a current control, Tab
    // starts from -1 and reaches 0, while Shift+Tab starts from 0 and reaches (0 - 1 + 6) % 3 = 2,
    // the last.
    const int i = ((at < 0 ? (step > 0 ? -1 : 0) : at) + step * n + count * 2) % count;
    HWND next = order[static_cast<std::size_t>(i)];
    if (IsWindowVisible(next) && IsWindowEnabled(next)) {
      SetFocus(next);
      // An edit reached by Tab shows its whole text selected, as in a dialog.
      wchar_t type[16] = {};
      GetClassNameW(next, type, 16);
      if (lstrcmpiW(type, L"EDIT") == 0) SendMessageW(next, EM_SETSEL, 0, -1);
      return true;
    }
  }
  // No control could take the focus; the Tab still counts as handled.
  return true;
}

void Win32TidraMain::Rescale(int dpi, const RECT& suggested) {
  dpi_ = dpi;
  // The old font is kept until each control has been given the new one, and is deleted at the very
  // end.
  HFONT old_font = font_;
  font_ = MakeFormFont(dpi_);
  for (const FormComponentLayout& component : MainFormComponents()) {
    HWND control = Control(component.name);
    if (control == nullptr) continue;
    const RECT r = Bounds(component, dpi_);
    // Moved without repainting; the single RedrawWindow below paints the whole form once
    // everything stands in its place.
    MoveWindow(control, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  }
  // After the move, because the WM_SIZE it causes still places the arrows for the old density.
  if (MyCountry) MyCountry->SetDpi(dpi_);
  SetWindowPos(window_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  if (old_font != nullptr) DeleteObject(old_font);
}

LRESULT CALLBACK Win32TidraMain::WindowProc(HWND window, UINT message, WPARAM wparam,
                                            LPARAM lparam) {
  auto* self = reinterpret_cast<Win32TidraMain*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // No object is attached before CreateComponents stores it, nor after the destructor has cleared
  // it.
  if (self == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  return self->OnMessage(message, wparam, lparam);
}

LRESULT Win32TidraMain::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wparam) == BN_CLICKED) {
        // The sender is told by its window handle, not by its id, so ids may follow the layout's
        // order freely.
        const auto from = reinterpret_cast<HWND>(lparam);
        if (cbGO && from == cbGO->Handle()) {
          Guarded([this] { cbGOClick(); });
          return 0;
        }
        if (cbCancel && from == cbCancel->Handle()) {
          Guarded([this] { cbCancelClick(); });
          return 0;
        }
      }
      break;
    case WM_DPICHANGED:
      Rescale(LOWORD(wparam), *reinterpret_cast<const RECT*>(lparam));
      return 0;
    case WM_CLOSE:
      // The window stays (and is only hidden) until the program ends; the quit request ends it.
      if (CloseQuery()) ShowWindow(window_, SW_HIDE);
      // Returning without the default procedure keeps WM_CLOSE from destroying the window.
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wparam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        // Only a control of this form is remembered. When the window is activated again, the
        // default procedure gives the focus to the window itself, and WM_SETFOCUS passes it on.
        if (focus != nullptr && IsChild(window_, focus)) focus_ = focus;
      }
      break;
    case WM_SETFOCUS: {
      // Back to the control that had the focus, else the first in tab order.
      HWND target = focus_ != nullptr && IsWindow(focus_) ? focus_ : nullptr;
      if (target == nullptr) {
        for (HWND candidate : TabOrder()) {
          if (IsWindowVisible(candidate) && IsWindowEnabled(candidate)) {
            target = candidate;
            break;
          }
        }
      }
      if (target != nullptr) SetFocus(target);
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(window_, message, wparam, lparam);
}

}  // namespace tidra::win32
