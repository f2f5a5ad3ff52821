#include "shared/settings/layout_bounds.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// The default layout (80 x 60 characters, margins 2, Courier 10 and 12)
// as changed in a stored file.
PayslipLayout Stored(std::function<void(PayslipLayout&)> change) {
  SetDefaultSalariesConfig();
  PayslipLayout l = CurrentSalariesConfig().payslipLayout;
  change(l);
  return l;
}

struct ClampCase {
  std::string name;
  bool matrix;
  std::function<void(PayslipLayout&)> stored;
  std::function<void(PayslipLayout&)> expected;  // applied to the stored layout
};

class ClampLayout : public ::testing::TestWithParam<ClampCase> {};

TEST_P(ClampLayout, HoldsEveryValueWithinItsRange) {
  const ClampCase& c = GetParam();
  PayslipLayout layout = Stored(c.stored);
  PayslipLayout expected = layout;
  c.expected(expected);
  const bool changed = ClampPayslipLayout(layout, c.matrix);
  EXPECT_EQ(layout, expected);
  EXPECT_EQ(changed, !(Stored(c.stored) == expected));
}

const auto nothing = [](PayslipLayout&) {};

INSTANTIATE_TEST_SUITE_P(
    Cases, ClampLayout,
    ::testing::Values(ClampCase{"DefaultsStayOnTheMatrixPrinter", true, nothing, nothing},
                      ClampCase{"AnA4SheetStaysOnASystemPrinter", false,
                                [](PayslipLayout& l) {
                                  l.pageWidth = 210;
                                  l.pageHeight = 297;
                                  l.leftMargin = 15;
                                },
                                nothing},
                      ClampCase{"NegativeSizesAndMargins", true,
                                [](PayslipLayout& l) {
                                  l.pageWidth = -5;
                                  l.pageHeight = -1;
                                  l.leftMargin = -3;
                                  l.bottomMargin = -7;
                                },
                                [](PayslipLayout& l) {
                                  l.pageWidth = 20;
                                  l.pageHeight = 2;
                                  l.leftMargin = 0;
                                  l.topMargin = 0;
                                  l.rightMargin = 0;
                                  l.bottomMargin = 0;
                                }},
                      // A left margin of 600 characters would leave no line to print.
                      ClampCase{"AMatrixMarginThatLeavesNoRoom", true,
                                [](PayslipLayout& l) {
                                  l.leftMargin = 600;
                                  l.topMargin = 70;
                                },
                                [](PayslipLayout& l) {
                                  l.leftMargin = 60;
                                  l.rightMargin = 0;
                                  l.topMargin = 58;
                                  l.bottomMargin = 0;
                                }},
                      ClampCase{"AMatrixPageWiderThanALine", true,
                                [](PayslipLayout& l) { l.pageWidth = 100000; },
                                [](PayslipLayout& l) { l.pageWidth = 510; }},
                      ClampCase{"ASystemPrinterMarginBeyondHalfTheSheet", false,
                                [](PayslipLayout& l) {
                                  l.pageWidth = 210;
                                  l.pageHeight = 297;
                                  l.leftMargin = 500;
                                  l.topMargin = 200;
                                },
                                [](PayslipLayout& l) {
                                  l.leftMargin = 105;
                                  l.topMargin = 148;
                                }},
                      ClampCase{"AnUnmeasuredSystemPageIsA4", false,
                                [](PayslipLayout& l) {
                                  l.pageWidth = 0;
                                  l.pageHeight = -10;
                                },
                                [](PayslipLayout& l) {
                                  l.pageWidth = 210;
                                  l.pageHeight = 297;
                                }},
                      ClampCase{"ZeroBlankLinesAndFrame", true,
                                [](PayslipLayout& l) {
                                  l.blankLines = 0;
                                  l.frameWidth = 0;
                                },
                                [](PayslipLayout& l) {
                                  l.blankLines = 1;
                                  l.frameWidth = 1;
                                }},
                      ClampCase{"TooManyBlankLinesAndTooThickAFrame", false,
                                [](PayslipLayout& l) {
                                  l.pageWidth = 210;
                                  l.pageHeight = 297;
                                  l.blankLines = 11;
                                  l.frameWidth = -4;
                                },
                                [](PayslipLayout& l) {
                                  l.blankLines = 10;
                                  l.frameWidth = 1;
                                }},
                      ClampCase{"FontsWithoutSizeOrFace", true,
                                [](PayslipLayout& l) {
                                  l.mainFont.size = 0;
                                  l.namesFont.face.assign("");
                                  l.namesFont.size = 4000;
                                },
                                [](PayslipLayout& l) {
                                  l.mainFont.size = 10;
                                  l.namesFont.face.assign("Courier");
                                  l.namesFont.size = 72;
                                }}),
    [](const ::testing::TestParamInfo<ClampCase>& info) { return info.param.name; });

struct RangeCase {
  bool matrix;
  std::int32_t width, height, left, top;
  LayoutRange leftRange, topRange, rightRange, bottomRange;
};

TEST(LayoutRanges, MarginsLeaveRoomForText) {
  const RangeCase cases[] = {
      // 20 characters a line and two lines stay between the margins.
      {true, 80, 60, 10, 5, {0, 60}, {0, 58}, {0, 50}, {0, 53}},
      {true, 20, 2, 0, 0, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
      // Half the sheet stays for the payslips.
      {false, 210, 297, 10, 5, {0, 105}, {0, 148}, {0, 105}, {0, 148}},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const auto same = [](LayoutRange a, LayoutRange b) {
      return a.minimum == b.minimum && a.maximum == b.maximum;
    };
    EXPECT_TRUE(same(LayoutLeftRange(c.width, c.matrix), c.leftRange));
    EXPECT_TRUE(same(LayoutTopRange(c.height, c.matrix), c.topRange));
    EXPECT_TRUE(same(LayoutRightRange(c.width, c.left, c.matrix), c.rightRange));
    EXPECT_TRUE(same(LayoutBottomRange(c.height, c.top, c.matrix), c.bottomRange));
  }
}

}  // namespace
