#pragma once
// The test hook's window commands (core/app/scripted_session.h) played on the Win32 window, and
// the picture of a window as a PNG file.

#include <functional>
#include <string>

#include <windows.h>

namespace tidra {
class ScriptedSession;
}

namespace tidra::win32 {

class Win32TidraMain;

// Plays the session's window commands once the message loop runs, while quitting() is false, and
// notes each in the session's log.
void PlayScript(ScriptedSession& session, Win32TidraMain& window, std::function<bool()> quitting);

// The window's client area as it shows itself (copied from its DC into a 32-bit DIB section),
// saved as a PNG file at path (UTF-8). False when it cannot be made or written.
bool SaveWindowPicture(HWND window, const std::string& path);

}  // namespace tidra::win32
