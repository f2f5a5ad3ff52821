#include "shared/ui/pick_date.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <ctime>

#include "platform/numtext.h"
#include "shared/ui/form_testing.h"
#include "shared/ui/scripted_presenter.h"

namespace {

class PickDateTest : public ::testing::Test, public WithQtApplication {
 protected:
  void SetUp() override {
    CurrentPickedDate() = {};
    window_.setGeometry(100, 100, 300, 100);
    edit_ = new QLineEdit(&window_);
    edit_->setGeometry(10, 10, 100, 20);
    window_.show();
  }
  void TearDown() override { CurrentPickedDate() = {}; }

  static int CellOfDay(TFPickDate& form, int day) {
    for (int i = 0; i < TFPickDate::kCells; ++i)
      if (form.DayCell(i)->text() == QString::number(day)) return i;
    return -1;
  }
  static int ThisYear() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
  }

  ScriptedPresenter presenter;
  ScopedPresenter scoped{presenter};
  QWidget window_;
  QLineEdit* edit_ = nullptr;
};

}  // namespace

TEST_F(PickDateTest, ADayBeyondTheNewMonthBecomesTheFirst) {
  edit_->setText("31.01.2025");
  presenter.AnswerForm([](QDialog& dialog) {
    auto& form = static_cast<TFPickDate&>(dialog);
    EXPECT_TRUE(form.IsCellHighlighted(CellOfDay(form, 31)));
    // January 2025 begins on a Wednesday.
    EXPECT_EQ(form.DayCell(2)->text(), "1");
    EXPECT_EQ(form.DayCell(1)->text(), "");
    auto* month = form.findChild<QComboBox*>("CmbMonth");
    month->setCurrentIndex(1);  // February
    EXPECT_TRUE(form.IsCellHighlighted(CellOfDay(form, 1)));
    EXPECT_EQ(CellOfDay(form, 29), -1);
    ClickControl(&form, "BtnOk");
  });
  EXPECT_TRUE(PickDateForControl(&window_, edit_));
  EXPECT_EQ(edit_->text(), "01.02.2025");
  EXPECT_EQ(edit_->cursorPosition(), 10);
}

TEST_F(PickDateTest, AnInvalidFieldStartsFromTodayThenFromThePickedDate) {
  edit_->setText("32.13.2025");
  const int year = ThisYear();
  presenter.AnswerForm([&](QDialog& dialog) {
    auto& form = static_cast<TFPickDate&>(dialog);
    EXPECT_EQ(CurrentPickedDate().year, year);
    // Clicking a day picks it; Cancel keeps the field as it is.
    QTest::mouseClick(form.DayCell(CellOfDay(form, 15)), Qt::LeftButton);
    EXPECT_TRUE(form.IsCellHighlighted(CellOfDay(form, 15)));
    ClickControl(&form, "BtnCancel");
  });
  EXPECT_FALSE(PickDateForControl(&window_, edit_));
  EXPECT_EQ(edit_->text(), "32.13.2025");
  presenter.AnswerForm([&](QDialog& dialog) {
    auto& form = static_cast<TFPickDate&>(dialog);
    EXPECT_EQ(CurrentPickedDate().day, 15);
    // A double click picks the day and closes with OK.
    QTest::mouseDClick(form.DayCell(CellOfDay(form, 20)), Qt::LeftButton);
  });
  EXPECT_TRUE(PickDateForControl(&window_, edit_));
  EXPECT_TRUE(edit_->text().startsWith("20."));
  EXPECT_TRUE(edit_->text().endsWith(QString::number(year)));
}

TEST_F(PickDateTest, AYearOutsideTheListIsAdded) {
  struct Case {
    const char* date;
    bool first;  // the year heads the list, else ends it
  } cases[] = {{"15.06.1990", true}, {"15.06.2090", false}};
  for (const Case& c : cases) {
    edit_->setText(c.date);
    presenter.AnswerForm([&](QDialog& dialog) {
      auto* years = dialog.findChild<QComboBox*>("CmbYear");
      ASSERT_EQ(years->count(), 8);
      const QString text = QString(c.date).right(4);
      EXPECT_EQ(years->itemText(c.first ? 0 : 7), text);
      EXPECT_EQ(years->currentText(), text);
      ClickControl(&dialog, "BtnCancel");
    });
    PickDateForControl(&window_, edit_);
  }
}

TEST_F(PickDateTest, TheCalendarStaysOnTheScreen) {
  const QRect screen = window_.screen()->availableGeometry();
  struct Case {
    QPoint at;  // the field's place on the screen
    bool right, above;
  } cases[] = {
      {{20, 20}, false, false},
      {{screen.right() - 60, 20}, true, false},
      {{20, screen.bottom() - 30}, false, true},
  };
  for (const Case& c : cases) {
    QLineEdit field;
    field.setGeometry(QRect(c.at, QSize(100, 20)));
    field.setText("10.10.2024");
    field.show();
    presenter.AnswerForm([&](QDialog& form) {
      const QRect box = form.geometry();
      const QRect f(field.mapToGlobal(QPoint(0, 0)), field.size());
      if (c.right)
        EXPECT_EQ(box.right(), f.right());
      else
        EXPECT_EQ(box.left(), f.left());
      if (c.above)
        EXPECT_EQ(box.bottom(), f.top() - 1);
      else
        EXPECT_GT(box.top(), f.bottom());
      ClickControl(&form, "BtnCancel");
    });
    PickDateForControl(&window_, &field);
  }
  // Without a field it is in the middle, and only a double click picks.
  presenter.AnswerForm([](QDialog& form) {
    EXPECT_FALSE(form.findChild<QWidget*>("BtnOk")->isEnabled());
    EXPECT_FALSE(form.findChild<QWidget*>("BtnCancel")->isEnabled());
    form.reject();
  });
  EXPECT_FALSE(PickDateForControl(&window_, nullptr));
}
