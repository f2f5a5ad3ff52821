#include "shared/ui/find_dialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QGuiApplication>

#include "platform/codepage.h"
#include "testsupport/form_testing.h"
#include "testsupport/scripted_presenter.h"

namespace {

class FindTest : public ::testing::Test, WithQtApplication {
 protected:
  FindTest() {
    grid_.SetColCount(5);
    grid_.SetRowCount(5);
    const char* titles[] = {"№", "Име", "Скрита", "Празна", "Длъжност"};
    for (int col = 0; col < 5; ++col) grid_.SetCell(col, 0, cp1251::FromUtf8(titles[col]));
    grid_.SetColWidth(2, -1);
    grid_.SetColWidth(3, 0);
    const char* names[] = {"", "Иван Петров", "Мария Стоянова-Петрова", "Петър Иванов",
                           "Иван Петров"};
    for (int row = 1; row < 5; ++row) {
      grid_.SetCell(1, row, cp1251::FromUtf8(names[row]));
      grid_.SetCell(2, row, "hidden");
      grid_.SetCell(4, row, row % 2 ? "Счетоводител"_cp.view() : "Касиер"_cp.view());
    }
    QGuiApplication::setApplicationDisplayName(QString::fromUtf8("Заплати"));
  }

  void Search(std::string_view text, int column, int method) {
    FillControl(&find_, "EditText", cp1251::FromUtf8(text));
    FindControl<QComboBox>(&find_, "CmbColumn")->setCurrentIndex(column);
    FindControl<QComboBox>(&find_, "CmbMethod")->setCurrentIndex(method);
  }
  int NotFoundCount() const {
    int count = 0;
    for (const auto& text : presenter_.MessageTexts())
      count += text == "Търсеният запис не е намерен."_cp.view();
    return count;
  }

  ScriptedPresenter presenter_;
  ScopedPresenter scoped_{presenter_};
  StringGrid grid_;
  TFFind find_{nullptr};
};

TEST_F(FindTest, TheDialogListsTheShownColumnsOfItsGrid) {
  EXPECT_EQ(find_.windowTitle(), QString::fromUtf8(" Търсене"));
  EXPECT_TRUE(find_.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(ControlTextOf(&find_, "CmbMethod"), std::string("Пълно съвпадение"_cp));
  const auto* columns = FindControl<QComboBox>(&find_, "CmbColumn");
  EXPECT_EQ(columns->count(), 0);

  find_.SetGrid(&grid_);
  ASSERT_EQ(columns->count(), 2);  // not the row numbers, nor the hidden or empty column
  EXPECT_EQ(ControlTextOf(&find_, "CmbColumn"), std::string("Име"_cp));
  EXPECT_EQ(ItemObject(columns, 0), 1);
  EXPECT_EQ(ItemObject(columns, 1), 4);

  FindControl<QComboBox>(&find_, "CmbColumn")->setCurrentIndex(1);
  find_.SetGrid(&grid_);  // the choice stays while it is in the list
  EXPECT_EQ(columns->currentIndex(), 1);
  grid_.SetColWidth(4, -1);
  find_.SetGrid(&grid_);
  EXPECT_EQ(columns->count(), 1);
  EXPECT_EQ(columns->currentIndex(), 0);

  find_.SetGrid(nullptr);
  EXPECT_EQ(columns->count(), 0);
  ClickControl(&find_, "BtnNext");  // nothing to search: no message
  EXPECT_TRUE(presenter_.shown().empty());
}

TEST_F(FindTest, NextAndPreviousMoveToTheMatchingRow) {
  find_.SetGrid(&grid_);
  grid_.SetRow(1);
  Search("иван петров", 0, kMatchWholeCell);
  ClickControl(&find_, "BtnNext");
  EXPECT_EQ(grid_.Row(), 4);
  ClickControl(&find_, "BtnPrevious");
  EXPECT_EQ(grid_.Row(), 1);
  EXPECT_EQ(NotFoundCount(), 0);

  Search("Касиер", 1, kMatchWholeCell);
  ClickControl(&find_, "BtnNext");
  EXPECT_EQ(grid_.Row(), 2);
  ClickControl(&find_, "BtnNext");
  EXPECT_EQ(grid_.Row(), 4);
  ClickControl(&find_, "BtnNext");  // the last row: not found, and the row stays
  EXPECT_EQ(grid_.Row(), 4);
  EXPECT_EQ(NotFoundCount(), 1);
  const auto& shown = presenter_.shown().back().message;
  EXPECT_EQ(shown.caption, std::string("Заплати"_cp));
  EXPECT_EQ(shown.type & MB_ICONMASK, MB_ICONINFORMATION);

  grid_.SetRow(1);
  ClickControl(&find_, "BtnPrevious");  // row 1: not found
  EXPECT_EQ(grid_.Row(), 1);
  EXPECT_EQ(NotFoundCount(), 2);
}

TEST_F(FindTest, MethodsMatchTheCellWordsOrCharacters) {
  find_.SetGrid(&grid_);
  const struct {
    const char* text;
    int method;
    int row;  // 1: stays, not found
  } cases[] = {
      {"Петрова", kMatchWords, 2},  // a word after a hyphen
      {"Петров", kMatchWords, 4},   // "Петрова" begins with it but is another word
      {"Петр", kMatchWords, 1},         {"Петр", kMatchCharacters, 2},
      {"Стоянова", kMatchWholeCell, 1}, {"мария стоянова-петрова", kMatchWholeCell, 2},
  };
  for (const auto& k : cases) {
    presenter_.Clear();
    grid_.SetRow(1);
    Search(k.text, 0, k.method);
    ClickControl(&find_, "BtnNext");
    EXPECT_EQ(grid_.Row(), k.row) << k.text << " / " << k.method;
    EXPECT_EQ(NotFoundCount(), k.row == 1 ? 1 : 0) << k.text;
  }
}

TEST_F(FindTest, ExitHidesTheDialog) {
  find_.show();
  ClickControl(&find_, "BtnExit");
  EXPECT_FALSE(find_.isVisible());
}

}  // namespace
