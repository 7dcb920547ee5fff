#pragma once
// A captioned group of radio buttons laid out in columns, whose item index is
// the checked button's id.

#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>
#include <QStringList>

namespace korvane {

class TRadioGroup : public QGroupBox {
  Q_OBJECT
 public:
  TRadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent);

  int ItemIndex() const { return Buttons->checkedId(); }
  void Set_Item_Index(int index);
  QRadioButton* Item(int index) const;
  int Count() const { return static_cast<int>(Buttons->buttons().size()); }

  QButtonGroup* const Buttons;
};

}  // namespace korvane
