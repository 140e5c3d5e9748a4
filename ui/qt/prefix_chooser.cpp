/*
 * Builds a modal dialog around a flat tree of prefixes, runs it and turns the row left current
 * into an index into the caller's vector. Rows are appended in vector order and nothing sorts
 * them, so row number and vector index stay the same number; turning on sorting would break that.
 */
#include "ui/qt/prefix_chooser.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "core/text/translate.h"

namespace tidra {

std::optional<std::size_t> ChoosePrefix(const std::vector<FoundPrefix>& prefixes,
                                        std::size_t preselected) {
  // Lives on the stack and owns its child widgets and layout, so they all go when the function
  // returns.
  QDialog dialog;
  dialog.setWindowTitle(QStringLiteral("Tidra"));
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(QString::fromUtf8(Tr("Which Wine prefix should Tidra clean?")), &dialog));

  auto* list = new QTreeWidget(&dialog);
  list->setObjectName(QStringLiteral("prefixes"));
  list->setRootIsDecorated(false);
  list->setAllColumnsShowFocus(true);
  list->setHeaderLabels({QString::fromUtf8(Tr("Launcher")), QString::fromUtf8(Tr("Name")),
                         QString::fromUtf8(Tr("Folder")), QString::fromUtf8(Tr("Wine running"))});
  for (const FoundPrefix& prefix : prefixes) {
    auto* row = new QTreeWidgetItem(list);
    row->setText(0, QString::fromStdString(prefix.source));
    row->setText(1, QString::fromStdString(prefix.name));
    row->setText(2, QString::fromStdString(prefix.path));
    row->setText(3, prefix.served ? QString::fromUtf8(Tr("yes")) : QString());
  }
  list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  if (!prefixes.empty()) {
    // A preselection past the end falls back to the last row: with 3 prefixes, 7 becomes min(7, 2)
    // = 2. The test for an empty vector keeps size() - 1 from wrapping round.
    list->setCurrentItem(list->topLevelItem(static_cast<int>(std::min(preselected, prefixes.size() - 1))));
  }
  layout->addWidget(list);
  QObject::connect(list, &QTreeWidget::itemActivated, &dialog, &QDialog::accept);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Open | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Open)->setDefault(true);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  dialog.resize(720, 360);
  list->setFocus();

  // Open can be pressed on an empty list too; with no current item that answers nullopt, as Cancel
  // does.
  if (dialog.exec() != QDialog::Accepted || list->currentItem() == nullptr) return std::nullopt;
  return static_cast<std::size_t>(list->indexOfTopLevelItem(list->currentItem()));
}

}  // namespace tidra
