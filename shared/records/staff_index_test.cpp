#include "shared/records/staff_index.h"

#include <gtest/gtest.h>

#include <array>

namespace {

class StaffIndexTest : public ::testing::Test {
 protected:
  void SetUp() override { DiscardStaffIndex(); }
  void TearDown() override { DiscardStaffIndex(); }
};

using Ids = std::vector<std::uint32_t>;

}  // namespace

TEST_F(StaffIndexTest, EditsDoNothingWhileThereIsNoOrder) {
  AppendToStaffOrder(5);
  RemoveFromStaffOrder(5);
  EXPECT_FALSE(StaffIndexExists());
  EXPECT_FALSE(IsStaffOrderChanged());
  EXPECT_EQ(GetStaffOrder(), Ids{});
}

TEST_F(StaffIndexTest, SetStaffOrderCreatesAndReplacesTheOrder) {
  SetStaffOrder({});
  EXPECT_FALSE(StaffIndexExists());
  const std::array<std::uint32_t, 3> ids{7, 3, 9};
  SetStaffOrder(ids);
  EXPECT_TRUE(StaffIndexExists());
  EXPECT_TRUE(IsStaffOrderChanged());
  EXPECT_EQ(GetStaffOrder(), (Ids{7, 3, 9}));
  const std::array<std::uint32_t, 1> one{4};
  SetStaffOrder(one);
  EXPECT_EQ(GetStaffOrder(), Ids{4});
}

TEST_F(StaffIndexTest, AppendAndRemoveKeepTheOrderAndMarkItChanged) {
  ResetStaffIndex();
  EXPECT_FALSE(IsStaffOrderChanged());
  AppendToStaffOrder(3);
  AppendToStaffOrder(1);
  AppendToStaffOrder(3);  // already there
  EXPECT_EQ(GetStaffOrder(), (Ids{3, 1}));
  EXPECT_TRUE(IsStaffOrderChanged());
  SetStaffOrderChanged(false);
  RemoveFromStaffOrder(3);
  RemoveFromStaffOrder(42);
  EXPECT_EQ(GetStaffOrder(), Ids{1});
  EXPECT_TRUE(IsStaffOrderChanged());
  ResetStaffIndex();
  EXPECT_TRUE(StaffIndexExists());
  EXPECT_EQ(GetStaffOrder(), Ids{});
}

TEST_F(StaffIndexTest, TheLockIsReentrant) {
  ResetStaffIndex();
  LockStaffIndex();
  AppendToStaffOrder(8);  // takes the lock again on the same thread
  UnlockStaffIndex();
  EXPECT_EQ(GetStaffOrder(), Ids{8});
}
