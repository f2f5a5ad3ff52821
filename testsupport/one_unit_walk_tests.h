// The walks of a user who changes one unit (WalkChangingOneUnitOf), defined
// alike for both programs' fixtures.  Each fixture has
// WalkChangingOne(action, changeBefore, later).
//
//   - `Items`, over the window's items: the user changes one unit of the
//     first form, and confirms.  While the forms are open the other copy
//     changes the files: its changes are kept, and only his unit differs
//     from what it left (none, when his change was refused and told).  With
//     the other copy's change before the item, the first form shows what
//     it stored: only his unit differs from what it left (none, when the
//     form's own checks refused it or it stores nothing).
//   - `Later`, over the forms the items show after their first one: the
//     user takes the first form's inner paths unchanged and changes one
//     unit of that form, then confirms every form; the other copy changes
//     the files while the forms are open.
//   - `Over`, the same forms the walk reaches with the other copy's change
//     before the item.
#pragma once

#include <gtest/gtest.h>

#define ONE_UNIT_WALK_TESTS(Items, Later, Over)                                   \
  TEST_P(Items, OnlyTheUnitTheUserChangedDiffersFromWhatAnotherCopyStored) {      \
    EXPECT_EQ(WalkChangingOne(GetParam().action, false), "");                     \
  }                                                                               \
  TEST_P(Items, OnlyTheUnitTheUserChangedDiffersFromWhatTheFormShowed) {          \
    EXPECT_EQ(WalkChangingOne(GetParam().action, true), "");                      \
  }                                                                               \
  TEST_P(Later, OnlyTheUnitTheUserChangedDiffersFromWhatAnotherCopyStored) {      \
    EXPECT_EQ(WalkChangingOne(GetParam().action, false, &GetParam()), "");        \
  }                                                                               \
  TEST_P(Over, OnlyTheUnitTheUserChangedDiffersFromWhatTheFormShowed) {           \
    EXPECT_EQ(WalkChangingOne(GetParam().action, true, &GetParam()), "");         \
  }                                                                               \
  ONE_UNIT_WALK_PART(Inner1, Later, Over, 0);                                    \
  ONE_UNIT_WALK_PART(Inner2, Later, Over, 1);                                    \
  ONE_UNIT_WALK_PART(Inner3, Later, Over, 2);                                    \
  ONE_UNIT_WALK_PART(Inner4, Later, Over, 3)

// One of four parts of the later forms, a suite of its own (each suite is
// one CTest test, which the parts keep short).
#define ONE_UNIT_WALK_PART(Part, Later, Over, n)                                  \
  INSTANTIATE_TEST_SUITE_P(Part, Later, testing::ValuesIn(LaterFormsPart(kLaterForms, n, 4)), \
                           [](const auto& info) { return LaterFormName(info.param); }); \
  INSTANTIATE_TEST_SUITE_P(                                                       \
      Part, Over, testing::ValuesIn(LaterFormsPart(LaterFormsAfterChange(kLaterForms), n, 4)), \
      [](const auto& info) { return LaterFormName(info.param); })
