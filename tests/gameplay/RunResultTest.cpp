/*
 * Checks the accuracy worked out from judged notes: 3 perfect and 1 cool give (3 + 0.5) / 4 =
 * 0.875, and no notes give -1.
 */
#include <gtest/gtest.h>

#include "gameplay/RunResult.h"

namespace {

TEST(RunResultTest, AccuracyCountsACoolAsHalfAHitAndIsUnknownWithoutJudgedNotes) {
  struct Case {
    int perfect, cool, miss;
    double accuracy;
  };
  const Case cases[] = {
      {0, 0, 0, -1.0}, {10, 0, 0, 1.0}, {0, 4, 0, 0.5}, {0, 0, 3, 0.0}, {1, 2, 1, 0.5}, {3, 1, 0, 0.875},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(RunResult::Accuracy(c.perfect, c.cool, c.miss), c.accuracy)
        << c.perfect << " perfect, " << c.cool << " cool, " << c.miss << " miss";
  }
}

}  // namespace
