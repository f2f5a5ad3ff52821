/*
 * Runs the wait window and the About box on real Qt widgets, with a main form titled for the
 * caption checks and a scripted presenter that records what is shown modally. The plain wait is
 * checked for its texts, its replacement and its end with its owner. The wait that can be given up
 * is driven from inside its own callback, because the call does not return until the wait ends.
 * The About box is answered by a script set beforehand.
 */
#include "shared/ui/wait_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <optional>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "testsupport/form_testing.h"
#include "testsupport/scripted_presenter.h"

namespace {

// The destructor's body runs before the members go, so the wait window is closed and the main form
// unset while main_ still exists. presenter_ stands before scoped_, which is built from it.
class WaitWindowTest : public ::testing::Test, WithQtApplication {
 protected:
  WaitWindowTest() {
    main_.setWindowTitle(QString::fromUtf8("Заплати 2026"));
    SetMainForm(&main_);
  }
  ~WaitWindowTest() override {
    // The wait window is tracked in a static, so one left open by a test would otherwise still be
    // there for the next, which may expect none.
    CloseWaitWindow();
    SetMainForm(nullptr);
  }

  ScriptedPresenter presenter_;
  ScopedPresenter scoped_{presenter_};
  QWidget main_;
};

TEST_F(WaitWindowTest, TheWaitWindowShowsItsLinesAtOnce) {
  EXPECT_EQ(WaitWindow(), nullptr);
  ShowWaitWindow(&main_);
  TFWait* window = WaitWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(window->isModal());
  EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(window->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Заплати 2026"));
  EXPECT_EQ(ControlTextOf(window, "LblText1"), std::string("Генериране на справка..."_cp));
  EXPECT_EQ(ControlTextOf(window, "LblText2"), std::string("Моля, почакайте."_cp));
  EXPECT_TRUE(presenter_.shown().empty());  // nothing modal
}

TEST_F(WaitWindowTest, CaptionAndLineReplaceTheirTexts) {
  ShowWaitWindow(&main_, ""_cp.view(), "Търсене на документите..."_cp.view());
  EXPECT_EQ(WaitWindow()->windowTitle(),
            QString::fromUtf8("Заплати 2026"));  // an empty caption changes nothing
  EXPECT_EQ(ControlTextOf(WaitWindow(), "LblText1"), std::string("Търсене на документите..."_cp));
  // A null owner is allowed. The line is left out this time, and the default text is back because
  // each call builds a new window instead of changing the old one.
  ShowWaitWindow(nullptr, " Приключване на месеца"_cp.view());
  EXPECT_EQ(WaitWindow()->windowTitle(), QString::fromUtf8(" Приключване на месеца"));
  EXPECT_EQ(ControlTextOf(WaitWindow(), "LblText1"), std::string("Генериране на справка..."_cp));
}

TEST_F(WaitWindowTest, ASecondWaitWindowReplacesTheFirst) {
  ShowWaitWindow(&main_);
  const QPointer<TFWait> first = WaitWindow();
  ShowWaitWindow(&main_);
  EXPECT_TRUE(first.isNull());  // destroyed
  ASSERT_NE(WaitWindow(), nullptr);
  // The first window is really gone from its owner's children, not just forgotten by the tracker.
  EXPECT_EQ(main_.findChildren<TFWait*>().size(), 1);
  const QPointer<TFWait> second = WaitWindow();
  CloseWaitWindow();
  EXPECT_TRUE(second.isNull());
  EXPECT_EQ(WaitWindow(), nullptr);
  CloseWaitWindow();  // nothing to close
}

TEST_F(WaitWindowTest, TheWaitWindowGoesWithItsOwner) {
  {
    QWidget owner;
    ShowWaitWindow(&owner);
    EXPECT_NE(WaitWindow(), nullptr);
  }
  // Nobody closed the window here: the owner deleted it as its child and the tracker became null,
  // so the close that follows has nothing to delete.
  EXPECT_EQ(WaitWindow(), nullptr);
  CloseWaitWindow();
}

// A wait the user may give up: the window, modal to the program, shows the
// line it is given, and each new one, while the event loop runs, and goes
// once the wait is over (true) or the user gives up by its button or
// Escape (false).
TEST_F(WaitWindowTest, AWaitTheUserMayGiveUpShowsWhatItWaitsForWhileTheLoopRuns) {
  const std::string first = "Първо..."_cp.c_str(), second = "Второ..."_cp.c_str();
  enum class End { Over, Button, Escape };
  for (const End end : {End::Over, End::Button, End::Escape}) {
    SCOPED_TRACE(int(end));
    std::vector<std::string> seen;
    bool modal = false, cancelShown = false;
    int looks = 0;
    // The first look sees `first` and returns `second`, which the window then shows. The second
    // look sees `second` and ends the wait in the way under test.
    const bool over = WaitInWaitWindow(&main_, first, [&]() -> std::optional<std::string> {
      TFWait* window = WaitWindow();
      if (!window) return std::nullopt;
      seen.push_back(ControlTextOf(window, "LblText1"));
      modal = window->windowModality() == Qt::ApplicationModal && window->isVisible();
      cancelShown = window->Control<QPushButton>("BtnCancel")->isVisible();
      if (++looks == 2) {
        if (end == End::Over) return std::nullopt;
        // After the click or the key the callback still returns `second`, but the wait is already
        // given up, so no third look follows and `seen` stays at two entries.
        if (end == End::Button) ClickControl(window, "BtnCancel");
        if (end == End::Escape) QTest::keyClick(window, Qt::Key_Escape);
      }
      return second;
    });
    EXPECT_EQ(over, end == End::Over);
    EXPECT_EQ(WaitWindow(), nullptr);
    EXPECT_TRUE(modal);
    EXPECT_TRUE(cancelShown);
    // Two entries prove both that the new line reached the label between the looks and that
    // nothing was asked after the end.
    EXPECT_EQ(seen, (std::vector<std::string>{first, second}));
  }
  // The window of a plain wait has no button.
  ShowWaitWindow(&main_);
  EXPECT_FALSE(WaitWindow()->Control<QPushButton>("BtnCancel")->isVisible());
}

TEST_F(WaitWindowTest, TheAboutBoxShowsTheVersion) {
  // The script has to be in place before ShowAbout, which returns only after the form has closed.
  // Its click on BtnOk is what gives the Accepted answer checked below.
  presenter_.AnswerForm([](QDialog& form) {
    EXPECT_EQ(form.objectName(), "FAbout");
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Заплати 2026"));
    EXPECT_EQ(ControlTextOf(&form, "LblVersion"), std::string("Версия 20.81"_cp));
    EXPECT_EQ(ControlTextOf(&form, "LblPromo"), "13.10.2026");
    EXPECT_EQ(FindControl<QLabel>(&form, "LblPromo")->font().pointSize(), 10);
    EXPECT_EQ(form.palette().color(QPalette::Window),
              QApplication::palette().color(QPalette::Base));
    // No contact data that nobody could answer.
    EXPECT_TRUE(FindControl(&form, "PnlContacts")->findChildren<QLabel*>().isEmpty());
    ClickControl(&form, "BtnOk");
  });
  ShowAbout(&main_);
  const auto* shown = presenter_.Last(ScriptedPresenter::Kind::Form);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->form, "FAbout");
  EXPECT_EQ(shown->answer, QDialog::Accepted);
  // ShowAbout keeps the form on its stack, so it leaves main_'s children as the call returns.
  EXPECT_TRUE(main_.findChildren<TFAbout*>().isEmpty());  // freed after it closed
}

}  // namespace
