#include "shared/ui/find_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/codepage.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"
#include "shared/values/texts.h"

TFFind::TFFind(QWidget* owner) : FormBase(owner, "FFind", " Търсене"_cp) {
  setWindowFlag(Qt::WindowStaysOnTopHint);
  auto* LblText = MakeControl<QLabel>(this, "LblText", "Текст"_cp);
  EditText = MakeControl<QLineEdit>(this, "EditText");
  auto* LblColumn = MakeControl<QLabel>(this, "LblColumn", "В колона"_cp);
  CmbColumn = MakeControl<QComboBox>(this, "CmbColumn");
  auto* LblMethod = MakeControl<QLabel>(this, "LblMethod", "Метод"_cp);
  CmbMethod = MakeControl<QComboBox>(this, "CmbMethod");
  auto* BtnNext = MakeControl<QPushButton>(this, "BtnNext", "Напред"_cp);
  auto* BtnPrevious = MakeControl<QPushButton>(this, "BtnPrevious", "Назад"_cp);
  auto* BtnExit = MakeControl<QPushButton>(this, "BtnExit", "Изход"_cp);
  BtnNext->setDefault(true);

  AddItem(CmbMethod, "Пълно съвпадение"_cp, kMatchWholeCell);
  AddItem(CmbMethod, "Съвпадение на думи"_cp, kMatchWords);
  AddItem(CmbMethod, "Съвпадение на символи"_cp, kMatchCharacters);
  CmbMethod->setCurrentIndex(0);

  auto* fields = new QGridLayout;
  fields->addWidget(LblText, 0, 0);
  fields->addWidget(EditText, 0, 1);
  fields->addWidget(LblColumn, 1, 0);
  fields->addWidget(CmbColumn, 1, 1);
  fields->addWidget(LblMethod, 2, 0);
  fields->addWidget(CmbMethod, 2, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(BtnNext);
  buttons->addWidget(BtnPrevious);
  buttons->addWidget(BtnExit);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addLayout(buttons);

  connect(BtnNext, &QPushButton::clicked, this, [this] { BtnNextClick(); });
  connect(BtnPrevious, &QPushButton::clicked, this, [this] { BtnPreviousClick(); });
  connect(BtnExit, &QPushButton::clicked, this, [this] { BtnExitClick(); });
}

void TFFind::SetGrid(StringGrid* grid) {
  grid_ = grid;
  const int chosen = CmbColumn->currentIndex();
  CmbColumn->clear();
  if (!grid) return;
  for (int col = 1; col < grid->ColCount(); ++col)
    if (grid->ColWidth(col) > 0) AddItem(CmbColumn, grid->Cell(col, 0), col);
  CmbColumn->setCurrentIndex(chosen >= 0 && chosen < CmbColumn->count() ? chosen : 0);
}

int TFFind::ChosenColumn() const {
  if (!grid_ || CmbColumn->currentIndex() < 0) return -1;
  return static_cast<int>(ItemObject(CmbColumn, CmbColumn->currentIndex()));
}

bool TFFind::Matches(int column, int row) const {
  return MatchSearchText(ControlText(EditText), grid_->Cell(column, row),
                         CmbMethod->currentIndex());
}

void TFFind::BtnNextClick() {
  const int column = ChosenColumn();
  if (column < 0) return;
  const int last = grid_->RowCount() - 1;
  for (int row = grid_->Row() + 1; row <= last; ++row) {
    if (Matches(column, row)) {
      grid_->SetRow(row);
      return;
    }
  }
  ShowNotFound();
}

void TFFind::BtnPreviousClick() {
  const int column = ChosenColumn();
  if (column < 0) return;
  for (int row = grid_->Row() - 1; row >= 1; --row) {
    if (Matches(column, row)) {
      grid_->SetRow(row);
      return;
    }
  }
  ShowNotFound();
}

void TFFind::BtnExitClick() {
  hide();
}

void ShowNotFound() {
  ShowMessageLines(nullptr, MB_OK | MB_ICONINFORMATION,
                   ToCp1251(QGuiApplication::applicationDisplayName()),
                   "Търсеният запис не е намерен."_cp);
}
