#include <gtest/gtest.h>

#include <signal.h>

#include <QSignalSpy>

#include "platform/ui/SessionEnd.h"

TEST(SessionEnd, TerminationSignalIsReportedOnceOnTheEventLoop) {
  platform::ui::SessionEnd sessionEnd;
  QSignalSpy requested(&sessionEnd, &platform::ui::SessionEnd::Requested);
  ASSERT_EQ(raise(SIGTERM), 0);  // the process goes on: the signal is only noted
  EXPECT_TRUE(requested.wait(2000));
  ASSERT_EQ(raise(SIGHUP), 0);
  EXPECT_FALSE(requested.wait(200));
  EXPECT_EQ(requested.count(), 1);
}
