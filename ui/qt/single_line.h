#pragma once
// The rule of a single-line edit: it holds no line break. Text with a line break that is pasted
// into it or set as its text keeps only what stands before the first break, as the target
// system's single-line edit does. TSingleLine applies the rule to a QLineEdit, which would
// otherwise take the break in.

#include <QValidator>

class QLineEdit;

namespace tidra {

class TSingleLine : public QValidator {
  Q_OBJECT

 public:
  // Gives the edit the rule; the edit owns it.
  static void Apply(QLineEdit& edit);

  // The text after a change that put it in with the cursor just after what came in: what came in
  // keeps what stands before its first line break, the rest of the text stays. The text before
  // the change held no break, so the first break lies in what came in.
  State validate(QString& input, int& pos) const override;

 private:
  explicit TSingleLine(QObject* parent) : QValidator(parent) {}
};

}  // namespace tidra
