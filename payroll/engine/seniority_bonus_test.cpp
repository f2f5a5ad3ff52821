#include "payroll/engine/seniority_bonus.h"

#include <gtest/gtest.h>

TEST(SeniorityBonus, APercentOfTheSalaryForEveryYearFromTheMinimumOn) {
  struct Case {
    int years;
    double percent;
    double salary;
    int minimum;
    double bonus;
  };
  const Case cases[] = {
      {5, 0.6, 1000, 5, 30.00},       // at the minimum
      {3, 0.6, 1000, 5, 0},           // below it
      {12, 1.0, 1234.56, 3, 148.15},  // 148.1472 rounded to the stotinka
      {10, 0.6, 1000, 0, 0},          // no minimum chosen
      {0, 0.6, 1000, 1, 0},           // no service
      {5, 0, 1000, 1, 0},             // no percent
      {5, 0.6, 0, 1, 0},              // no salary
      // A salary past the precision of a float keeps its stotinki.
      {10, 0.6, 131072.01, 1, 7864.32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.years << " " << c.percent << " " << c.salary << " " << c.minimum);
    EXPECT_DOUBLE_EQ(SeniorityBonus(c.years, c.percent, c.salary, c.minimum), c.bonus);
  }
}
