#include "ui/qt/single_line.h"

#include <QLineEdit>

namespace tidra {

void TSingleLine::Apply(QLineEdit& edit) { edit.setValidator(new TSingleLine(&edit)); }

QValidator::State TSingleLine::validate(QString& input, int& pos) const {
  qsizetype cut = 0;
  while (cut < input.size() && input[cut] != u'\r' && input[cut] != u'\n') ++cut;
  if (cut == input.size()) return Acceptable;
  // What follows the cursor was there before the change; without a cursor past the break, the
  // break cannot be told from what came in, and everything from it goes.
  const qsizetype kept_from = pos > cut ? pos : input.size();
  input.remove(cut, kept_from - cut);
  pos = static_cast<int>(cut);
  return Acceptable;
}

}  // namespace tidra
