/*
 * Lets the settings rules read and write a live form through small adapters over window handles.
 * Owner() wraps the top-level window as a control, whose Controls() wraps its children in turn,
 * while Form() gives the same window as a position and size. The adapters keep no values of their
 * own: each call asks the window or sends it a message, so a result is as fresh as the call. Names
 * and tags travel as window properties, set beforehand with SetFormName and SetFormTag.
 */
#include "ui/win32/win32_auto_ini.h"

#include <cwctype>
#include <optional>
#include <vector>

#include "ui/win32/win32_ui.h"

#include <commctrl.h>

namespace tidra::win32 {
namespace {

constexpr const wchar_t* kNameProperty = L"Tidra.Name";
constexpr const wchar_t* kTagProperty = L"Tidra.Tag";

// Window class names ignore case, so they are compared in capitals: "Edit" gives EDIT and
// "msctls_hotkey32" gives MSCTLS_HOTKEY32. A failed call leaves the buffer zeroed and yields an
// empty string, which matches no kind.
std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  std::wstring upper(name);
  for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
  return upper;
}

std::wstring WindowText(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

// Borrows the handle and never destroys the window, so an adapter is cheap to make and is of use
// while its window lives.
class Win32Control : public FormControl {
 public:
  explicit Win32Control(HWND window) : window_(window) {}

  std::string Name() override { return FormName(window_); }
  std::int32_t Tag() override { return FormTag(window_); }

  std::optional<TCheckControl> Kind() override {
    const std::wstring type = ClassOf(window_);
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE));
    if (type == L"EDIT") return TCheckControl::ccEdit;
    if (type == L"BUTTON") {
      // The button type is a number under the mask, not a set of flags: BS_AUTO3STATE is 6 and
      // contains the bit of BS_RADIOBUTTON, 4, so testing single bits would mix them up. Push
      // buttons and group boxes fall to the default.
      switch (style & BS_TYPEMASK) {
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE:
          return TCheckControl::ccCheckBox;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
          return TCheckControl::ccRadioButton;
        default:
          return std::nullopt;
      }
    }
    if (type == L"LISTBOX") return TCheckControl::ccListBox;
    if (type == L"COMBOBOX") return TCheckControl::ccComboBox;
    if (type == L"MSCTLS_HOTKEY32") return TCheckControl::ccHotKey;
    return std::nullopt;
  }

  bool IsWindowed() override { return ClassOf(window_) != L"STATIC"; }

  // Direct children alone; deeper levels are reached by calling Controls() on a child. The list is
  // complete before the caller acts on it.
  std::vector<std::unique_ptr<FormControl>> Controls() override {
    std::vector<std::unique_ptr<FormControl>> children;
    for (HWND child = GetWindow(window_, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT))
      children.push_back(std::make_unique<Win32Control>(child));
    return children;
  }

  std::string Text() override { return Cp932FromWide(WindowText(window_)); }
  void SetText(const std::string& text) override {
    SetWindowTextW(window_, WideFromCp932(text).c_str());
  }

  bool Checked() override { return SendMessageW(window_, BM_GETCHECK, 0, 0) == BST_CHECKED; }
  void SetChecked(bool checked) override {
    SendMessageW(window_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    // BM_SETCHECK changes just the one button, so the rest are cleared by hand. All radio buttons
    // under the same parent count as one group, whatever their WS_GROUP style. Unchecking leaves
    // the others as they are.
    if (!checked || Kind() != TCheckControl::ccRadioButton) return;
    for (HWND sibling = GetWindow(GetParent(window_), GW_CHILD); sibling != nullptr;
         sibling = GetWindow(sibling, GW_HWNDNEXT)) {
      if (sibling != window_ && Win32Control(sibling).Kind() == TCheckControl::ccRadioButton)
        SendMessageW(sibling, BM_SETCHECK, BST_UNCHECKED, 0);
    }
  }

  // Anything that is not a list box is addressed as a combo box, so call this for those two kinds.
  // LB_ERR and CB_ERR are negative and come out as -1.
  std::int32_t ItemIndex() override {
    const bool list = ClassOf(window_) == L"LISTBOX";
    const LRESULT index = SendMessageW(window_, list ? LB_GETCURSEL : CB_GETCURSEL, 0, 0);
    return index < 0 ? -1 : static_cast<std::int32_t>(index);
  }
  // An index of -1 clears the selection in both kinds of control.
  void SetItemIndex(std::int32_t index) override {
    const bool list = ClassOf(window_) == L"LISTBOX";
    SendMessageW(window_, list ? LB_SETCURSEL : CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  }

  // None of the kinds that Kind() reports carries a colour.
  std::int32_t Color() override { return 0; }
  void SetColor(std::int32_t) override {}

  // HKM_* keep the modifiers in the high byte (HOTKEYF_SHIFT 1, CONTROL 2, ALT 4).
  std::uint16_t HotKey() override {
    const auto key = static_cast<std::uint16_t>(SendMessageW(window_, HKM_GETHOTKEY, 0, 0));
    const unsigned modifiers = key >> 8;
    // The modifiers move to the top bits of the code: Ctrl+F5 arrives as 0x0274, key 0x74 with
    // modifier 2, and leaves as 0x4074. The extended-key flag, HOTKEYF_EXT, is dropped.
    return static_cast<std::uint16_t>((key & 0xFF) | ((modifiers & HOTKEYF_SHIFT) ? 8192 : 0) |
                                      ((modifiers & HOTKEYF_CONTROL) ? 16384 : 0) |
                                      ((modifiers & HOTKEYF_ALT) ? 32768 : 0));
  }
  // The inverse of HotKey(): 0x4074 gives modifier 2 and key 0x74, packed as 0x0274.
  void SetHotKey(std::uint16_t code) override {
    const unsigned modifiers = ((code & 8192) ? HOTKEYF_SHIFT : 0) |
                               ((code & 16384) ? HOTKEYF_CONTROL : 0) |
                               ((code & 32768) ? HOTKEYF_ALT : 0);
    SendMessageW(window_, HKM_SETHOTKEY, MAKEWORD(code & 0xFF, modifiers), 0);
  }

 private:
  HWND window_;
};

// The top-level window: its frame's position on the screen, its client area's size.
class Win32Form : public FormWindow {
 public:
  explicit Win32Form(HWND window) : window_(window) {}

  std::string Name() override { return FormName(window_); }
  std::int32_t Top() override { return Frame().top; }
  std::int32_t Left() override { return Frame().left; }
  // A client rectangle starts at 0,0, so its bottom and right are the height and width.
  std::int32_t Height() override { return Client().bottom; }
  std::int32_t Width() override { return Client().right; }
  // Each setter passes on the other coordinate as it now stands, because Move and Size set both at
  // once.
  void SetTop(std::int32_t top) override { Move(Left(), top); }
  void SetLeft(std::int32_t left) override { Move(left, Top()); }
  void SetHeight(std::int32_t height) override { Size(Width(), height); }
  void SetWidth(std::int32_t width) override { Size(width, Height()); }

 private:
  RECT Frame() const {
    RECT r{};
    GetWindowRect(window_, &r);
    return r;
  }
  RECT Client() const {
    RECT r{};
    GetClientRect(window_, &r);
    return r;
  }
  void Move(int left, int top) {
    SetWindowPos(window_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // Takes a client size and widens it to the frame that SetWindowPos expects. With 8-pixel borders
  // and 31 pixels above the client, 300 by 200 becomes the rectangle -8, -31, 308, 208, so the
  // window is made 316 by 239.
  void Size(int width, int height) {
    RECT r{0, 0, width, height};
    AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_EXSTYLE)));
    SetWindowPos(window_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  HWND window_;
};

}  // namespace

// The property holds the pointer itself, not a copy of the text. FormName reads through it at each
// call, and returns an empty string where no name was set.
void SetFormName(HWND window, const char* name) {
  SetPropW(window, kNameProperty, const_cast<char*>(name));
}

std::string FormName(HWND window) {
  const auto* name = static_cast<const char*>(GetPropW(window, kNameProperty));
  return name != nullptr ? name : "";
}

// The number is stored in place of a handle, with nothing allocated. Going through INT_PTR keeps
// the sign, so -1 comes back as -1. A tag of 0 reads the same as one never set.
void SetFormTag(HWND window, std::int32_t tag) {
  SetPropW(window, kTagProperty, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(tag)));
}

std::int32_t FormTag(HWND window) {
  return static_cast<std::int32_t>(reinterpret_cast<INT_PTR>(GetPropW(window, kTagProperty)));
}

// ControlWalker is the first base, so it is already constructed when TAutoIni receives the
// reference. owner_ is set after TAutoIni's constructor returns, so that constructor must not
// start a walk.
Win32AutoIni::Win32AutoIni(HWND owner, AutoIniHost& host, FileSystem& fs)
    : TAutoIni(static_cast<ControlWalker&>(*this), host, fs), owner_(owner) {}

Win32AutoIni::~Win32AutoIni() = default;

// Each call makes a new adapter, which the caller owns. Null means that there is no window or that
// it has been destroyed.
std::unique_ptr<FormControl> Win32AutoIni::Owner() {
  if (owner_ == nullptr || !IsWindow(owner_)) return nullptr;
  return std::make_unique<Win32Control>(owner_);
}

// Null too for a window with a parent, whose position would not be the form's own. The adapter is
// made once and stays owned here, so the pointer is good for as long as this object; owner_ never
// changes, so it cannot go stale.
FormWindow* Win32AutoIni::Form() {
  if (owner_ == nullptr || !IsWindow(owner_) || GetParent(owner_) != nullptr) return nullptr;
  if (!form_) form_ = std::make_unique<Win32Form>(owner_);
  return form_.get();
}

}  // namespace tidra::win32
