#include <gtest/gtest.h>
#include "app/korvane_main.h"
TEST(Window, Builds) { korvane::TFMain window; EXPECT_EQ(window.Log_Lines().size(), 1); }
