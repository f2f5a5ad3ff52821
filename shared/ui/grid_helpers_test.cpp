#include "shared/ui/grid_helpers.h"

#include <gtest/gtest.h>

#include <QImage>
#include <random>

#include "platform/codepage.h"
#include "shared/ui/form.h"
#include "testsupport/form_testing.h"
#include "testsupport/readers.h"
#include "testsupport/scripted_presenter.h"
#include "testsupport/temp_dir.h"

namespace {

class GridHelpers : public ::testing::Test, WithQtApplication {
 protected:
  // A grid of one fixed row and column with the rows given as texts of
  // columns 1..n; column 0 holds the running number and each row's number
  // is its index times 10.
  void Fill(const std::vector<std::vector<std::string>>& rows) {
    grid_.SetRowCount(int(rows.size()));
    grid_.SetColCount(int(rows.empty() ? 1 : rows[0].size() + 1));
    for (int r = 0; r < int(rows.size()); ++r) {
      grid_.SetCell(0, r, r == 0 ? "" : std::to_string(r));
      for (int c = 0; c < int(rows[std::size_t(r)].size()); ++c) {
        grid_.SetCell(c + 1, r, rows[std::size_t(r)][std::size_t(c)]);
        grid_.SetObject(c + 1, r, r * 10);
      }
    }
  }
  std::vector<std::string> Column(int col) const {
    std::vector<std::string> texts;
    for (int r = 1; r < grid_.RowCount(); ++r) texts.push_back(grid_.Cell(col, r));
    return texts;
  }

  StringGrid grid_;
};

using Texts = std::vector<std::string>;

TEST_F(GridHelpers, SortingPutsEmptyCellsLastEitherWay) {
  Fill({{"T"}, {"b"}, {""}, {"a"}, {""}, {"c"}});
  SortGridByColumn(grid_, 1, false, ValueType::TEXT, false);
  EXPECT_EQ(Column(1), (Texts{"a", "b", "c", "", ""}));
  SortGridByColumn(grid_, 1, true, ValueType::TEXT, false);
  EXPECT_EQ(Column(1), (Texts{"c", "b", "a", "", ""}));
  EXPECT_EQ(Column(0), (Texts{"1", "2", "3", "4", "5"}));  // the running number stays
}

TEST_F(GridHelpers, SortingByValueTypeMovesWholeRows) {
  Fill({{"Сума"_cp, "x"}, {"9.99", "r1"}, {"10.50", "r2"}, {"", "r3"}, {"-1.00", "r4"}});
  SortGridByColumn(grid_, 1, true, ValueType::CURRENCY, true);
  EXPECT_EQ(Column(1), (Texts{"10.50", "9.99", "-1.00", ""}));
  EXPECT_EQ(Column(2), (Texts{"r2", "r1", "r4", "r3"}));
  EXPECT_EQ(Column(0), (Texts{"2", "1", "4", "3"}));
  EXPECT_EQ(grid_.Object(1, 1), 20);
  EXPECT_EQ(grid_.Object(2, 4), 30);

  Fill({{"T"}, {"b"}});
  SortGridByColumn(grid_, 1, false, ValueType::TEXT, false);
  EXPECT_EQ(Column(1), (Texts{"b"}));
}

TEST_F(GridHelpers, SortingAgreesWithAStableOrderOnManyRows) {
  std::mt19937 gen(7);
  std::vector<std::vector<std::string>> rows{{"T"}};
  for (int i = 0; i < 2000; ++i)
    rows.push_back({gen() % 10 == 0 ? "" : std::to_string(gen() % 300)});
  Fill(rows);
  for (bool descending : {false, true}) {
    SortGridByColumn(grid_, 1, descending, ValueType::INTEGER, false);
    const Texts sorted = Column(1);
    Texts expected = sorted;
    std::stable_sort(expected.begin(), expected.end(),
                     [&](const std::string& a, const std::string& b) {
                       return CompareGridTexts(a, b, descending, ValueType::INTEGER) < 0;
                     });
    EXPECT_EQ(sorted, expected);
    for (int r = 1; r < grid_.RowCount(); ++r)
      EXPECT_EQ(grid_.Cell(1, r), rows[std::size_t(grid_.Object(1, r) / 10)][0]) << "row " << r;
  }
}

TEST_F(GridHelpers, DeletingRows) {
  Fill({{"T"}, {"a"}, {"b"}, {"c"}, {"d"}});
  DeleteGridRow(grid_, 2);
  EXPECT_EQ(grid_.RowCount(), 4);
  EXPECT_EQ(Column(0), (Texts{"1", "2", "3"}));
  EXPECT_EQ(Column(1), (Texts{"a", "c", "d"}));
  EXPECT_EQ(grid_.Object(1, 2), 30);
  DeleteGridRow(grid_, 0);
  DeleteGridRow(grid_, 4);
  EXPECT_EQ(grid_.RowCount(), 4);

  Fill({{"T"}, {"only"}});
  DeleteGridRow(grid_, 1);
  EXPECT_EQ(grid_.RowCount(), 2);
  EXPECT_EQ(grid_.Cell(1, 1), "");
  EXPECT_EQ(grid_.Object(1, 1), 0);

  Fill({{"T"}, {"U"}, {"a"}, {"b"}, {"c"}});
  grid_.SetFixedRows(2);
  grid_.SetRowHeight(4, 33);
  grid_.SetRow(4);
  DeleteGridDataRow(grid_, 3, true);
  EXPECT_EQ(grid_.RowCount(), 4);
  EXPECT_EQ(grid_.Cell(1, 3), "c");
  EXPECT_EQ(grid_.Cell(0, 3), "2");
  EXPECT_EQ(grid_.RowHeight(3), 33);
  EXPECT_EQ(grid_.Row(), 3);
  DeleteGridDataRow(grid_, 1, true);  // a fixed row: nothing
  EXPECT_EQ(grid_.RowCount(), 4);

  Fill({{"T"}, {"only"}});
  DeleteGridDataRow(grid_, 1, false);
  EXPECT_EQ(grid_.RowCount(), 2);
  EXPECT_EQ(grid_.Cell(1, 1), "");
}

TEST_F(GridHelpers, ClearingDeletingColumnsAndRowCounts) {
  Fill({{"T1", "T2"}, {"a", "b"}, {"c", "d"}});
  DeleteGridColumn(grid_, 1);
  EXPECT_EQ(grid_.ColCount(), 2);
  EXPECT_EQ(grid_.Cell(1, 0), "T2");
  EXPECT_EQ(grid_.Cell(1, 2), "d");
  EXPECT_EQ(grid_.Object(1, 2), 20);

  ClearGridCells(grid_);
  EXPECT_EQ(grid_.Cell(1, 0), "T2");
  EXPECT_EQ(grid_.Cell(0, 1), "1");
  EXPECT_EQ(grid_.Cell(1, 1), "");
  EXPECT_EQ(grid_.Object(1, 1), 10);
  ClearGridRow(grid_, 1);
  EXPECT_EQ(grid_.Object(1, 1), 0);

  SetGridRowCount(grid_, 7);
  EXPECT_EQ(grid_.RowCount(), 8);
  grid_.SetCell(1, 1, "x");
  SetGridRowCount(grid_, 0);
  EXPECT_EQ(grid_.RowCount(), 2);
  EXPECT_EQ(grid_.Cell(1, 1), "");
}

TEST_F(GridHelpers, ColumnWidthsFromTheTexts) {
  Fill({{"Заглавие|ред"_cp, "", "T"}, {"много дълъг текст"_cp, "", "x"}});
  grid_.SetColWidth(3, -1);
  GridCanvas& canvas = grid_.Canvas();
  AutoSizeGridColumns(grid_);
  EXPECT_EQ(grid_.ColWidth(1), canvas.TextWidth("много дълъг текст"_cp) + 10);
  EXPECT_EQ(grid_.ColWidth(2), 20);
  EXPECT_EQ(grid_.ColWidth(3), -1);

  FitGridColumn(grid_, 1);
  EXPECT_EQ(grid_.ColWidth(1), canvas.TextWidth("много дълъг текст"_cp) + 8);
  FitGridColumn(grid_, 3);
  EXPECT_EQ(grid_.ColWidth(3), -1);

  grid_.SetCell(1, 1, "");
  AutoSizeGridColumnsMultiLine(grid_);
  EXPECT_EQ(grid_.ColWidth(1),
            std::max(canvas.TextWidth("Заглавие"_cp), canvas.TextWidth("ред"_cp)) + 8);
  EXPECT_EQ(grid_.ColWidth(2), 20);

  grid_.SetColWidth(2, 30);
  grid_.SetCell(2, 1, "a much longer text than thirty");
  WidenGridColumnsForRow(grid_, 1);
  EXPECT_EQ(grid_.ColWidth(2), canvas.TextWidth("a much longer text than thirty") + 10);
  grid_.SetCell(2, 1, "a");
  WidenGridColumnsForRow(grid_, 1);
  EXPECT_GT(grid_.ColWidth(2), 30);  // never narrows
}

TEST_F(GridHelpers, WheelScrollsByUpToThreeRowsAndIsAlwaysHandled) {
  grid_.SetDefaultRowHeight(20);
  grid_.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid_.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid_.resize(300, 21 * 6 + 2 * grid_.frameWidth());
  grid_.show();
  grid_.SetRowCount(11);  // 10 data rows, 5 shown
  grid_.SetRow(1);
  struct Step {
    bool down;
    int top;
  };
  for (const Step& s : {Step{false, 1}, Step{true, 4}, Step{true, 6}, Step{true, 6}, Step{false, 3},
                        Step{false, 1}}) {
    bool handled = false;
    if (s.down)
      GridWheelDown(grid_, handled);
    else
      GridWheelUp(grid_, handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(grid_.TopRow(), s.top);
    EXPECT_EQ(grid_.Row(), 1);
  }
}

// The columns of dark pixels in a band of the image.
std::pair<int, int> InkColumns(const QImage& image, const QRect& band) {
  int first = -1, last = -1;
  for (int x = band.left(); x <= band.right(); ++x)
    for (int y = band.top(); y <= band.bottom(); ++y)
      if (qGray(image.pixel(x, y)) < 128) {
        if (first < 0) first = x;
        last = x;
      }
  return {first, last};
}

TEST_F(GridHelpers, AlignedAndMultiLineCellsAreDrawnWhereTheyBelong) {
  grid_.SetDefaultRowHeight(40);
  grid_.SetDefaultColWidth(150);
  grid_.SetColCount(3);
  grid_.SetRowCount(3);
  grid_.SetRow(2);  // the current cell is drawn selected: away from the cells looked at
  grid_.SetCell(1, 0, "AA|BBBBBB");
  grid_.SetCell(1, 1, "WWW");
  grid_.SetCell(2, 1, "WWW");
  grid_.resize(500, 200);
  grid_.show();
  const int lineStep = grid_.Canvas().TextHeight("TEXT");
  grid_.OnDrawCell = [&](int col, int row, const QRect& rect, unsigned state) {
    if (row == 0 && col == 1) DrawMultiLineCell(grid_, col, row, rect, lineStep, 2);
    if (row == 1) AlignGridText(col, grid_, col, row, rect, state);
  };
  const QImage image = grid_.viewport()->grab().toImage();
  const QRect title = grid_.CellRect(1, 0);
  const QRect right = grid_.CellRect(1, 1);
  const QRect centre = grid_.CellRect(2, 1);

  const int width = grid_.Canvas().TextWidth("WWW");
  const auto [rightFirst, rightLast] = InkColumns(image, right);
  EXPECT_NEAR(rightLast, right.x() + right.width() - 4, 3);
  EXPECT_NEAR(rightFirst, right.x() + right.width() - width - 4, 3);
  const auto [centreFirst, centreLast] = InkColumns(image, centre);
  EXPECT_NEAR(centreFirst - centre.x(), centre.x() + centre.width() - 1 - centreLast, 3);

  const QRect line1(title.x(), title.y() + 2, title.width(), lineStep);
  const QRect line2(title.x(), title.y() + 2 + lineStep, title.width(), lineStep);
  const auto [a1, a2] = InkColumns(image, line1);
  const auto [b1, b2] = InkColumns(image, line2);
  ASSERT_GE(a1, 0);
  ASSERT_GE(b1, 0);
  EXPECT_GT(a1, b1);  // the shorter first line is centred further in
  EXPECT_NEAR(a1 - title.x(), title.x() + title.width() - 1 - a2, 3);
}

TEST_F(GridHelpers, BrowsingForAProgram) {
  ScriptedPresenter presenter;
  ScopedPresenter scope(presenter);
  std::string path = "/opt/office/soffice";
  presenter.AnswerOpen(std::string("/usr/bin/libreoffice"));
  EXPECT_TRUE(BrowseForProgram(nullptr, path));
  EXPECT_EQ(path, "/usr/bin/libreoffice");
  EXPECT_FALSE(BrowseForProgram(nullptr, path));
  EXPECT_EQ(path, "/usr/bin/libreoffice");

  const auto* shown = presenter.Last(ScriptedPresenter::Kind::Open);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->file.fileName, "/usr/bin/libreoffice");
  EXPECT_EQ(shown->file.filter,
            "Изпълними файлове (*.exe)|*.exe|Всички файлове (*.*)|*.*"_cp.view());
  EXPECT_TRUE(shown->file.fileMustExist);
}

// ---- exports ----------------------------------------------------------------

class GridExport : public GridHelpers {
 protected:
  const std::string hostile_ = std::string("Иван; \"Ванката\"\tПетров"_cp) + " {x}\\y <a & b> |";
};

TEST_F(GridExport, TextSkipsFixedAndHiddenColumnsAndQuotesWhatNeedsIt) {
  Fill({{" Име | Презиме "_cp, "Hidden", "Zero", std::string(300, 'T')},
        {hostile_, "h", "", "line1\r\nline2"},
        {"  plain  ", "h", "z", "\"quoted\""}});
  grid_.SetColWidth(2, -1);
  grid_.SetColWidth(3, 0);
  TempDir dir;
  for (char separator : {';', '\t'}) {
    ASSERT_TRUE(ExportGridToText(grid_, dir / "out.csv", separator));
    const std::string text = ReadFileText(dir / "out.csv");
    const auto rows = ReadSeparatedText(text, separator);
    ASSERT_TRUE(rows.has_value()) << text;
    ASSERT_EQ(rows->size(), 3u);
    EXPECT_EQ((*rows)[0], (Texts{"Име   Презиме"_cp, "Zero", std::string(255, 'T')}));
    EXPECT_EQ((*rows)[1], (Texts{hostile_, "", "line1\r\nline2"}));
    EXPECT_EQ((*rows)[2], (Texts{"  plain  ", "z", "\"quoted\""}));
  }
  const std::string text = ReadFileText(dir / "out.csv");
  EXPECT_EQ(text.substr(text.rfind("\r\n", text.size() - 3) + 2),
            "  plain  \tz\t\"\"\"quoted\"\"\"\r\n");
}

TEST_F(GridExport, RtfTakesTheShownColumnsAndKeepsHostileTextIntact) {
  Fill({{"Hidden", "Име"_cp, "Сума"_cp}, {"h", hostile_, "1.00"}, {"h", "}{", ""}});
  grid_.SetColWidth(1, -1);
  TempDir dir;
  ASSERT_TRUE(ExportGridToRtf(grid_, dir / "Test.rtf", "Заглавие"_cp));
  int codePage = 0;
  const auto text = ReadRtfText(ReadFileText(dir / "Test.rtf"), &codePage);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(codePage, 1251);
  // Column 0 (the fixed one, width 64) is shown; column 1 is hidden.
  std::string expected = "\n";
  for (std::string_view part :
       {"Заглавие"_cp.view(), std::string_view("\n\n\t"), "Име"_cp.view(), std::string_view("\t"),
        "Сума"_cp.view(), std::string_view("\t\n1\t"), std::string_view(hostile_),
        std::string_view("\t1.00\t\n2\t}{\t\t\n")})
    expected += part;
  EXPECT_EQ(*text, expected);
}

TEST_F(GridExport, RtfTakesAtMost31Columns) {
  grid_.SetRowCount(2);
  grid_.SetColCount(40);
  for (int c = 0; c < 40; ++c) grid_.SetCell(c, 1, std::to_string(c));
  TempDir dir;
  ASSERT_TRUE(ExportGridToRtf(grid_, dir / "wide.rtf"));
  const std::string rtf = ReadFileText(dir / "wide.rtf");
  const auto text = ReadRtfText(rtf);
  ASSERT_TRUE(text.has_value());
  std::string expected = "\n" + std::string(31, '\t') + "\n";
  for (int c = 0; c < 31; ++c) expected += std::to_string(c) + "\t";
  EXPECT_EQ(*text, expected + "\n");
  EXPECT_NE(rtf.find("\\cellx31000\r\n"), std::string::npos);
  EXPECT_EQ(rtf.find("\\cellx32000"), std::string::npos);
}

TEST_F(GridExport, AFileThatCannotBeCreatedIsReported) {
  TempDir dir;
  EXPECT_FALSE(ExportGridToText(grid_, dir / "no" / "x.txt", ';'));
  EXPECT_FALSE(ExportGridToRtf(grid_, dir / "no" / "x.rtf"));
}

}  // namespace
