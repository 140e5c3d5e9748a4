#include "ui/qt/sp_edit.h"

namespace tidra {

TSpEdit::TSpEdit(QWidget* parent) : TSpinEdit(parent) { SetAlignment(taRightJustify); }

void TSpEdit::SetAlignment(TAlignment value) {
  if (value == FAlignment) return;
  FAlignment = value;
  Qt::Alignment horizontal = Qt::AlignLeft;
  if (value == taRightJustify)
    horizontal = Qt::AlignRight;
  else if (value == taCenter)
    horizontal = Qt::AlignHCenter;
  // The field stays as it is: only the alignment of its text changes.
  QLineEdit::setAlignment(horizontal | Qt::AlignVCenter);
}

}  // namespace tidra
