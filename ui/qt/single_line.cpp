/*
 * Keeps line breaks out of a line edit through a validator that rewrites the input in place and
 * still answers Acceptable, so the edit takes the corrected text.
 */
#include "ui/qt/single_line.h"

#include <QLineEdit>

#include "core/controls/single_line.h"

namespace tidra {

void TSingleLine::Apply(QLineEdit& edit) { edit.setValidator(new TSingleLine(&edit)); }

QValidator::State TSingleLine::validate(QString& input, int& pos) const {
  if (!input.contains(u'\r') && !input.contains(u'\n')) return Acceptable;
  std::u16string text = input.toStdU16String();
  KeepSingleLine(text, pos);
  input = QString::fromStdU16String(text);
  return Acceptable;
}

}  // namespace tidra
