// The window program's frame counter keeps the cursor's cadence forever.

#include "../app/frame_count.h"

#include <gtest/gtest.h>

namespace {

TEST(FrameCount, CountsUpFromZero) {
  EXPECT_EQ(NextFrameCount(0), 1);
  EXPECT_EQ(NextFrameCount(1), 2);
  EXPECT_EQ(NextFrameCount(485), 486);
}

// Walks across the wrap and checks that the frames with remainder 1 still
// come every 6 frames, and that the count never passes the 32-bit range.
TEST(FrameCount, WrapKeepsOneStepEverySixFrames) {
  int32_t count = kLastFrameCount - 20;
  int since_step = 0;
  int steps = 0;
  bool wrapped = false;
  for (int frame = 0; frame < 60; ++frame) {
    int32_t next = NextFrameCount(count);
    if (next < count) wrapped = true;
    count = next;
    ++since_step;
    if (count % 6 == 1) {
      if (steps > 0) {
        EXPECT_EQ(since_step, 6) << "at count " << count;
      }
      since_step = 0;
      ++steps;
    }
  }
  EXPECT_TRUE(wrapped);
  EXPECT_EQ(steps, 10);
  EXPECT_EQ(NextFrameCount(kLastFrameCount), 1);
  EXPECT_EQ(kLastFrameCount % 6, 0);
}

}  // namespace
