/*
 * Lays out radio buttons in a grid inside a captioned group box and registers each in the owned
 * button group with its list position as id, so ids double as item indices.
 */
#include "app/radio_group.h"

#include <QGridLayout>

namespace korvane {

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, int columns,
                         QWidget* parent)
    : QGroupBox(caption, parent), Buttons(new QButtonGroup(this)) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(4, caption.isEmpty() ? 2 : 4, 4, 2);
  grid->setSpacing(1);
  // Rows per column, rounded up: 5 items in 2 columns give 3 rows, so items 0 to 2 fill the first
  // column and 3 to 4 the second.
  const int rows = (static_cast<int>(items.size()) + columns - 1) / columns;
  for (int index = 0; index < items.size(); ++index) {
    auto* button = new QRadioButton(items[index], this);
    Buttons->addButton(button, index);
    // Filled column by column, as a radio group lays out its items.
    grid->addWidget(button, index % rows, index / rows);
  }
}

void TRadioGroup::Set_Item_Index(int index) {
  if (QAbstractButton* button = Buttons->button(index)) button->setChecked(true);
}

QRadioButton* TRadioGroup::Item(int index) const {
  return static_cast<QRadioButton*>(Buttons->button(index));
}

}  // namespace korvane
