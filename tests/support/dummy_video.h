// Tests of the media helpers on SDL's dummy video driver.

#ifndef MULTAB_TESTS_SUPPORT_DUMMY_VIDEO_H
#define MULTAB_TESTS_SUPPORT_DUMMY_VIDEO_H

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "process.h"

// A suite with SDL's video started on the dummy driver in a 64 x 64 mode,
// and a fresh temporary folder `dir_` for each test. `Base` is
// ::testing::Test or a ::testing::TestWithParam.
template <typename Base = ::testing::Test>
class DummyVideoTest : public Base {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ASSERT_NE(SDL_SetVideoMode(64, 64, 32, SDL_SWSURFACE), nullptr) << SDL_GetError();
  }
  static void TearDownTestSuite() { SDL_Quit(); }
  void SetUp() override { dir_ = MakeTempDir(); }
  void TearDown() override { RemoveTree(dir_); }

  std::string dir_;
};

#endif  // MULTAB_TESTS_SUPPORT_DUMMY_VIDEO_H
