#pragma once
// TAutoIni on a Win32 form: the walk of a window's children that TAutoIni's rules run over.
//
// Children are visited in the system's order of siblings (GetWindow GW_CHILD, then GW_HWNDNEXT),
// which is their creation order: the form never reorders them, and a window made again takes its
// predecessor's place. Each control's kind comes from its window class and style, the first that
// fits:
//   ccEdit         EDIT (so the spin edit): its text
//   ccCheckBox     BUTTON with BS_CHECKBOX, BS_AUTOCHECKBOX, BS_3STATE or BS_AUTO3STATE: checked
//                  (the indeterminate state counts as unchecked)
//   ccRadioButton  BUTTON with BS_RADIOBUTTON or BS_AUTORADIOBUTTON: checked; loading true clears
//                  the radio buttons beside it
//   ccListBox      LISTBOX, ccComboBox COMBOBOX: the selected index, -1 for none
//   ccHotKey       the common controls' hot-key control: its key as a Windows hot-key code
// Any other window has no kind; a STATIC window is windowless, as a label is.
// A control's Name and Tag are kept with its window (SetFormName, SetFormTag).

#include <memory>
#include <string>

#include "core/settings/auto_ini.h"

#include <windows.h>

namespace tidra::win32 {

// The name (cp932, a text that outlives the window) and the tag kept with a window.
void SetFormName(HWND window, const char* name);
std::string FormName(HWND window);
void SetFormTag(HWND window, std::int32_t tag);
std::int32_t FormTag(HWND window);

class Win32AutoIni : private ControlWalker, public TAutoIni {
 public:
  // owner: the form's top-level window. host and fs outlive the component.
  Win32AutoIni(HWND owner, AutoIniHost& host, FileSystem& fs);
  ~Win32AutoIni() override;

 private:
  std::unique_ptr<FormControl> Owner() override;
  FormWindow* Form() override;

  HWND owner_;
  std::unique_ptr<FormWindow> form_;
};

}  // namespace tidra::win32
