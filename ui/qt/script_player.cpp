/*
 * Plays text commands on a Qt window. Each command is split into a verb and the rest, the target
 * widget is found by its object name, and the outcome goes to the session's log as did, failed or
 * skipped. All commands run in a single timer callback, so PlayScript returns before the first one
 * plays.
 */
#include "ui/qt/script_player.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <string>

#include "core/app/scripted_session.h"

namespace tidra {
namespace {

// Carries out one command; false when it could not be.
bool Play(QWidget& window, const std::string& command) {
  std::size_t space = command.find(' ');
  const std::string verb = command.substr(0, space);
  // For "text edit1 a b", rest is "edit1 a b" and name is "edit1"; a command without a space
  // leaves both empty.
  const std::string rest = space == std::string::npos ? "" : command.substr(space + 1);
  const QString name = QString::fromStdString(rest.substr(0, rest.find(' ')));
  if (verb == "tick" || verb == "untick") {
    auto* box = window.findChild<QCheckBox*>(name);
    if (box != nullptr) box->setChecked(verb == "tick");
    return box != nullptr;
  }
  if (verb == "text") {
    std::size_t at = rest.find(' ');
    auto* edit = window.findChild<QLineEdit*>(name);
    if (edit != nullptr) {
      edit->setText(QString::fromStdString(at == std::string::npos ? "" : rest.substr(at + 1)));
    }
    return edit != nullptr;
  }
  if (verb == "click") {
    auto* button = window.findChild<QAbstractButton*>(name);
    if (button != nullptr) button->click();
    return button != nullptr;
  }
  if (verb == "close") {
    window.close();
    return true;
  }
  if (verb == "grab") return window.grab().save(QString::fromStdString(rest), "PNG");
  return false;
}

}  // namespace

void PlayScript(ScriptedSession& session, QWidget& window, std::function<bool()> quitting) {
  // The window is the timer's context, so its destruction cancels the call; session is captured by
  // reference and must still exist then.
  QTimer::singleShot(0, &window, [&session, &window, quitting = std::move(quitting)] {
    for (const std::string& command : session.Commands()) {
      // Asked anew for each command, because one just played may have begun the quit.
      if (quitting && quitting()) {
        session.LogCommand("skipped", command);
      } else {
        session.LogCommand(Play(window, command) ? "did" : "failed", command);
      }
    }
  });
}

}  // namespace tidra
