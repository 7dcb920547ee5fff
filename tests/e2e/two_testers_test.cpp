// Two testers on one share: each command that a tester handed over reaches
// the controller exactly once, and each other one was reported as dropped.

#include <gtest/gtest.h>

#include "support/window_fixture.h"
#include "support/two_testers.h"

namespace korvane {
namespace {

class TwoTesters : public testing::Simulator_Window_Test {};

TEST_F(TwoTesters, NoCommandIsLostOrTakenTwice) {
  Start_Simulator({.poll_ms = 0});
  constexpr int Commands_Each = 300;
  const testing::Tester_Outcomes outcomes = testing::Run_Two_Testers(share(), Commands_Each);
  ASSERT_EQ(outcomes.size(), 2u * Commands_Each);
  ASSERT_TRUE(Wait_Mailbox_Empty());

  const testing::Two_Tester_Tally tally = testing::Tally(outcomes, Journal_Lines(0));
  EXPECT_EQ(tally.unreported, 0);
  EXPECT_EQ(tally.delivered_once, tally.handed);
  EXPECT_EQ(tally.lost, 0);
  EXPECT_EQ(tally.delivered_twice, 0);
  EXPECT_EQ(tally.dropped_yet_delivered, 0);
  EXPECT_EQ(tally.stray, 0);
  EXPECT_GT(tally.handed, Commands_Each);  // both testers got through, most of the time
  std::printf("two testers: %d commands sent, %d delivered, %d reported as dropped\n",
              2 * Commands_Each, tally.handed, tally.dropped);
}

// Two testers loading different files of one name: each load the controller
// takes loads the file of the tester that sent it, whether the controller
// takes commands promptly or only after a while.
TEST_F(TwoTesters, EachLoadOfOneNameLoadsTheFileOfTheTesterThatSentIt) {
  for (const testing::Same_Name_Case& c : testing::Same_Name_Cases) {
    Start_Simulator({.poll_ms = c.hold_ms ? 1 : 0, .hold_ms = c.hold_ms});
    testing::Expect_Each_Loaded_Its_Own_File(
        testing::Load_One_Name_From_Two_Testers(share(), work(), simulator(), c.loads_each), c,
        "on a local folder");
  }
}

}  // namespace
}  // namespace korvane
