#pragma once
// TSpEdit: the spin edit whose text is aligned left, right (the default) or centred. Changing the
// alignment keeps the text, the focus, the limits and the modified flag.

#include "ui/qt/spin_edit.h"

namespace tidra {

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

class TSpEdit : public TSpinEdit {
  Q_OBJECT

 public:
  explicit TSpEdit(QWidget* parent = nullptr);

  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment value);
  // The alignment is set through SetAlignment only, so that Alignment() stays true.
  void setAlignment(Qt::Alignment) = delete;

 private:
  TAlignment FAlignment = taLeftJustify;  // what the base field starts with
};

}  // namespace tidra
