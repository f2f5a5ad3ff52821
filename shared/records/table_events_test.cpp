#include "shared/records/table_events.h"

#include <gtest/gtest.h>

#include "testsupport/recording_event_sink.h"

namespace {

class TableEventsTest : public ::testing::Test {
 protected:
  void SetUp() override { FreeTableEvents(); }
  void TearDown() override { FreeTableEvents(); }
};

}  // namespace

TEST_F(TableEventsTest, CodeZeroQueuesAndPostsNothing) {
  RecordingEventSink sink;
  EXPECT_FALSE(PostTableEvent(0, 1000, 5));
  EXPECT_EQ(sink.Posts(), 0);
  TableEvent e;
  EXPECT_FALSE(PopTableEvent(e));
}

TEST_F(TableEventsTest, EmptyQueuePopsAZeroedEvent) {
  TableEvent e{1, 2, 3, 4};
  EXPECT_FALSE(PopTableEvent(e));
  EXPECT_EQ(e, TableEvent{});
}

TEST_F(TableEventsTest, OneNotificationPerEventInOrder) {
  RecordingEventSink sink;
  ASSERT_TRUE(PostTableEvent(kEventRecordAdded, 1000, 7));
  ASSERT_TRUE(PostTableEvent(kEventRecordChanged, 10105, 7));
  ASSERT_TRUE(PostTableError(10200, 0, kFailedStore));
  EXPECT_EQ(sink.Posts(), 3);
  const std::vector<TableEvent> expected = {
      {kEventRecordAdded, 1000, 7, 0},
      {kEventRecordChanged, 10105, 7, 0},
      {kEventFailure, 10200, 0, kFailedStore},
  };
  EXPECT_EQ(sink.Take(), expected);
  TableEvent e;
  EXPECT_FALSE(PopTableEvent(e));
}

TEST_F(TableEventsTest, WithoutAReceiverEventsWaitInTheQueue) {
  ASSERT_TRUE(PostTableEvent(kEventTableRegistered, 1070, 0));
  RecordingEventSink sink;
  EXPECT_EQ(sink.Posts(), 0);
  TableEvent e;
  ASSERT_TRUE(PopTableEvent(e));
  EXPECT_EQ(e, (TableEvent{kEventTableRegistered, 1070, 0, 0}));
}

TEST_F(TableEventsTest, FreeEmptiesTheQueue) {
  EXPECT_TRUE(PostTableEvent(kEventRecordAdded, 1, 1));
  FreeTableEvents();
  TableEvent e;
  EXPECT_FALSE(PopTableEvent(e));
}

TEST_F(TableEventsTest, SyncHooksOnlyManageTheirLock) {
  EXPECT_FALSE(TableSyncLockExists());
  StartTableSync(3050, "server");
  EXPECT_TRUE(TableSyncLockExists());
  InitTableSyncLock();
  NotifyTableChanged(1000, "Staff");
  SyncTableChanged();
  SyncTableClosed();
  StopTableSync();
  EXPECT_FALSE(TableSyncLockExists());
  DeleteTableSyncLock();
  EXPECT_FALSE(TableSyncLockExists());
}
