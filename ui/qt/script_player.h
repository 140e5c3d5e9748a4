#pragma once
// The test hook's window commands (core/app/scripted_session.h) played on a Qt window.

#include <functional>

class QWidget;

namespace tidra {

class ScriptedSession;

// Plays the session's window commands once the event loop runs, while quitting() is false, and
// notes each in the session's log.
void PlayScript(ScriptedSession& session, QWidget& window, std::function<bool()> quitting);

}  // namespace tidra
