#include "shared/ui/presenter.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

#include "platform/codepage.h"
#include "shared/ui/form_testing.h"
#include "shared/ui/qt_presenter.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/scripted_presenter.h"
#include "shared/ui/translations.h"

namespace {

class PresenterTest : public ::testing::Test, WithQtApplication {
 protected:
};

// The programs' message boxes with Qt's Bulgarian texts: a question asked
// with OK and Cancel reads "OK" / "Отказ".
TEST_F(PresenterTest, StandardButtonsSpeakBulgarian) {
  const auto translations = InstallQtTranslations();
  ASSERT_NE(translations, nullptr) << "Qt's Bulgarian translations are not installed";
  MessageBoxRequest request;
  request.type = MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2;
  request.caption = "Заплати"_cp;
  request.text = "Записът ще бъде изтрит.\r\nИскате ли да продължите ?"_cp;
  QMessageBox box;
  PrepareMessageBox(box, request);
  EXPECT_EQ(box.text(), QString::fromUtf8("Записът ще бъде изтрит.\nИскате ли да продължите ?"));
  EXPECT_EQ(box.icon(), QMessageBox::Question);
  ASSERT_EQ(box.buttons().size(), 2);
  EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QString::fromUtf8("OK"));
  EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QString::fromUtf8("Отказ"));
  EXPECT_EQ(box.defaultButton(), box.button(QMessageBox::Cancel));
  EXPECT_EQ(box.escapeButton(), box.button(QMessageBox::Cancel));

  QMessageBox question;
  request.type = MB_YESNO;
  PrepareMessageBox(question, request);
  EXPECT_EQ(question.button(QMessageBox::Yes)->text(), QString::fromUtf8("&Да"));
  EXPECT_EQ(question.button(QMessageBox::No)->text(), QString::fromUtf8("&Не"));
}

TEST(MessageBoxButtons, TypesGiveTheirButtonsAndDefaults) {
  struct Case {
    unsigned type;
    int count;
    int first, last, byDefault;
  };
  const Case cases[] = {
      {MB_OK | MB_ICONERROR, 1, IDOK, IDOK, IDOK},
      {MB_OKCANCEL | MB_ICONQUESTION, 2, IDOK, IDCANCEL, IDOK},
      {MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2, 2, IDOK, IDCANCEL, IDCANCEL},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, 3, IDYES, IDCANCEL, IDCANCEL},
      {MB_YESNO | MB_DEFBUTTON2, 2, IDYES, IDNO, IDNO},
      {MB_ABORTRETRYIGNORE, 3, IDABORT, IDIGNORE, IDABORT},
      {MB_RETRYCANCEL, 2, IDRETRY, IDCANCEL, IDRETRY},
      {MB_OK | MB_DEFBUTTON3, 1, IDOK, IDOK, IDOK},  // no third button: the first
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MessageBoxButtonCount(c.type), c.count) << c.type;
    EXPECT_EQ(MessageBoxButton(c.type, 0), c.first) << c.type;
    EXPECT_EQ(MessageBoxButton(c.type, c.count - 1), c.last) << c.type;
    EXPECT_EQ(MessageBoxButton(c.type, c.count), 0) << c.type;
    EXPECT_EQ(MessageBoxDefaultButton(c.type), c.byDefault) << c.type;
  }
}

TEST_F(PresenterTest, ScriptedAnswersAreTakenInOrderThenDefaults) {
  ScriptedPresenter p;
  p.AnswerMessage(IDCANCEL);
  p.AnswerSave(std::string("/tmp/x.csv"));
  p.AnswerFont(FontChoice{"Arial", 12, true, false});

  MessageBoxRequest box;
  box.type = MB_OKCANCEL;
  box.text = "a";
  EXPECT_EQ(p.ShowMessageBox(box), IDCANCEL);
  box.text = "b";
  EXPECT_EQ(p.ShowMessageBox(box), IDOK);  // the default button

  FileDialogRequest file;
  file.title = " Изходен файл"_cp;
  EXPECT_EQ(p.ShowSaveDialog(nullptr, file), std::optional<std::string>("/tmp/x.csv"));
  EXPECT_EQ(p.ShowSaveDialog(nullptr, file), std::nullopt);
  EXPECT_EQ(p.ShowOpenDialog(nullptr, file), std::nullopt);
  EXPECT_EQ(p.ShowFolderDialog(nullptr, {}), std::nullopt);

  FontChoice font{"Courier", 10, false, false};
  EXPECT_TRUE(p.ShowFontDialog(nullptr, font));
  EXPECT_EQ(font, (FontChoice{"Arial", 12, true, false}));
  EXPECT_FALSE(p.ShowFontDialog(nullptr, font));
  EXPECT_EQ(font.face, "Arial");

  PrintDialogRequest print;
  print.maxPage = 5;
  print.toPage = 5;
  PrintDialogRequest choice = print;
  choice.fromPage = 2;
  choice.toPage = 3;
  choice.pageRangeChosen = true;
  p.AnswerPrint(choice);
  EXPECT_TRUE(p.ShowPrintDialog(nullptr, print, nullptr));
  EXPECT_EQ(print.fromPage, 2);
  EXPECT_EQ(print.toPage, 3);
  EXPECT_FALSE(p.ShowPrintDialog(nullptr, print, nullptr));

  EXPECT_EQ(p.MessageTexts(), (std::vector<std::string>{"a", "b"}));
  ASSERT_NE(p.Last(ScriptedPresenter::Kind::Save), nullptr);
  EXPECT_EQ(p.Last(ScriptedPresenter::Kind::Save)->file.title, " Изходен файл"_cp.view());
  EXPECT_EQ(p.Last(ScriptedPresenter::Kind::Print)->print.maxPage, 5);
  EXPECT_EQ(p.shown().size(), 10u);
}

TEST_F(PresenterTest, AFormRunsItsScriptAndAnswersWithItsResult) {
  ScriptedPresenter p;
  QDialog form;
  form.setObjectName("FSample");
  auto* ok = new QPushButton(&form);
  ok->setObjectName("BtnOk");
  QObject::connect(ok, &QPushButton::clicked, &form, &QDialog::accept);

  p.AnswerForm([](QDialog& f) {
    EXPECT_TRUE(f.isVisible());
    ClickControl(&f, "BtnOk");
  });
  EXPECT_EQ(p.RunModal(form), QDialog::Accepted);
  EXPECT_EQ(p.RunModal(form), QDialog::Rejected);  // no script: left unanswered
  EXPECT_FALSE(form.isVisible());
  ASSERT_EQ(p.shown().size(), 2u);
  EXPECT_EQ(p.shown()[0].form, "FSample");
  EXPECT_EQ(p.shown()[0].answer, QDialog::Accepted);
}

TEST_F(PresenterTest, InstallingAPresenterForAScope) {
  Presenter* qt = &CurrentPresenter();
  EXPECT_NE(dynamic_cast<QtPresenter*>(qt), nullptr);
  {
    ScriptedPresenter p;
    ScopedPresenter scope(p);
    EXPECT_EQ(&CurrentPresenter(), &p);
  }
  EXPECT_EQ(&CurrentPresenter(), qt);
}

TEST_F(PresenterTest, TheQtPresenterRefusesToWaitOffscreen) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  MessageBoxRequest box;
  box.text = "Грешка"_cp;
  EXPECT_DEATH(QtPresenter().ShowMessageBox(box),
               "offscreen platform without a scripted presenter: Грешка");
}

TEST(QtFileFilters, PairsBecomeNameFilters) {
  const QStringList filters = QtFileFilters(
      "TXT файлове (*.txt)|*.txt|CSV файлове (*.csv)|*.csv|Всички файлове (*.*)|*.*"_cp);
  ASSERT_EQ(filters.size(), 3);
  EXPECT_EQ(filters[0], QString::fromUtf8("TXT файлове (*.txt *.TXT)"));
  EXPECT_EQ(filters[1], QString::fromUtf8("CSV файлове (*.csv *.CSV)"));
  EXPECT_EQ(filters[2], QString::fromUtf8("Всички файлове (*)"));
  EXPECT_EQ(QtFileFilters("Programs|*.exe;*.com"),
            QStringList{"Programs (*.exe *.EXE *.com *.COM)"});
  EXPECT_TRUE(QtFileFilters("").isEmpty());
}

TEST(QtText, RoundTripsThe1251Bytes) {
  for (int b = 1; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(ToCp1251(FromCp1251(one)), one) << b;
  }
  EXPECT_EQ(FromCp1251("Отказ"_cp), QString::fromUtf8("Отказ"));
  EXPECT_EQ(PathFromCp1251("/tmp/Заплати.txt"_cp), std::filesystem::path("/tmp/Заплати.txt"));
  EXPECT_EQ(PathToCp1251("/tmp/Заплати.txt"), std::string("/tmp/Заплати.txt"_cp));
}

}  // namespace
