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
  struct Case {
    const char* controller;
    testing::Simulator_Options options;
    int loads_each;
  };
  for (const Case& c : {Case{"slow", {.hold_ms = 300}, 6}, Case{"prompt", {.poll_ms = 0}, 100}}) {
    SCOPED_TRACE(c.controller);
    Start_Simulator(c.options);
    const testing::Same_Name_Loads loads =
        testing::Load_One_Name_From_Two_Testers(share(), work(), simulator(), c.loads_each);
    EXPECT_EQ(loads.loaded_first_file, loads.first_taken);
    EXPECT_EQ(loads.loaded_second_file, loads.second_taken);
    EXPECT_GT(loads.first_taken + loads.second_taken, 0);
    std::printf("two testers loading one name, %s controller: %d loads each, %d and %d taken\n",
                c.controller, c.loads_each, loads.first_taken, loads.second_taken);
  }
}

}  // namespace
}  // namespace korvane
