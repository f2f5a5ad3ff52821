#include "shared/ui/form.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QListWidget>

#include "platform/codepage.h"
#include "shared/ui/form_testing.h"
#include "shared/ui/qt_text.h"

namespace {

class FormTest : public ::testing::Test, WithQtApplication {
 protected:
};

TEST_F(FormTest, AFormHasItsNameCaptionAndColour) {
  FormBase form(nullptr, "FSample", " Експорт на таблица в Excel"_cp);
  EXPECT_EQ(form.objectName(), "FSample");
  EXPECT_EQ(form.windowTitle(), QString::fromUtf8(" Експорт на таблица в Excel"));
  EXPECT_EQ(form.palette().color(QPalette::Window), QColor(249, 248, 247));
  auto* label = MakeControl<QLabel>(&form, "LblFileName", "Изходен файл (точен път)"_cp);
  EXPECT_EQ(form.Control<QLabel>("LblFileName"), label);
  EXPECT_EQ(form.Control<QComboBox>("LblFileName"), nullptr);
  EXPECT_EQ(ControlTextOf(&form, "LblFileName"), "Изходен файл (точен път)"_cp.view());
  EXPECT_THROW(FindControl(&form, "NoSuchControl"), std::runtime_error);
}

TEST_F(FormTest, ItemsCarryNumbers) {
  QComboBox combo;
  AddItem(&combo, "Март 2024 г."_cp, 2024 * 256 + 3);
  AddItem(&combo, "-", 0);
  InsertItem(&combo, 0, "Февруари 2024 г."_cp, 2024 * 256 + 2);
  EXPECT_EQ(ItemObject(&combo, 0), 2024 * 256 + 2);
  EXPECT_EQ(ItemObject(&combo, 1), 2024 * 256 + 3);
  EXPECT_EQ(ItemObject(&combo, 7), 0);
  EXPECT_EQ(FindItemObject(&combo, 2024 * 256 + 3), 1);
  EXPECT_EQ(FindItemObject(&combo, 5), -1);
  SetControlText(&combo, "Март 2024 г."_cp);
  EXPECT_EQ(combo.currentIndex(), 1);
  EXPECT_EQ(ControlText(&combo), "Март 2024 г."_cp.view());

  QListWidget list;
  AddItem(&list, "a", 0x7FFFFFFF01LL);
  EXPECT_EQ(ItemObject(&list, 0), 0x7FFFFFFF01LL);
  EXPECT_EQ(FindItemObject(&list, 0x7FFFFFFF01LL), 0);
  EXPECT_EQ(ItemObject(&list, 1), 0);
}

}  // namespace
