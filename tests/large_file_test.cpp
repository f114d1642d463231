// LOADFILE$ and SAVEFILE on a file of 3 GiB, larger than a 32-bit off_t
// can count: a sparse file, which takes no room on the disk. This file is
// built with 64-bit file offsets of its own, so that it sees the file's size
// whatever the library does.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "multab.h"
#include "support/process.h"

namespace {

constexpr off_t kSize = off_t{3} << 30;

class LargeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir();
    path_ = dir_ + "/large.bin";
    const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    const int resized = ftruncate(fd, kSize);
    const int error = errno;
    close(fd);
    ASSERT_EQ(resized, 0) << "cannot make a sparse file of 3 GiB: " << std::strerror(error);
  }
  void TearDown() override { RemoveTree(dir_); }

  std::string dir_, path_;
};

off_t SizeOf(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

TEST_F(LargeFileTest, SaveFileReplacesIt) {
  EXPECT_TRUE(SAVEFILE("abc", path_));
  EXPECT_EQ(SizeOf(path_), 3);
  EXPECT_EQ(LOADFILE$(path_), "abc\n");
}

TEST_F(LargeFileTest, LoadFileThrowsWhereAStringCannotHoldIt) {
  if (static_cast<uint64_t>(kSize) <= static_cast<uint64_t>(PTRDIFF_MAX)) {
    GTEST_SKIP() << "a string here can hold 3 GiB, so LOADFILE$ would read the file into "
                    "3 GiB of memory";
  }
  try {
    LOADFILE$(path_);
    ADD_FAILURE() << "LOADFILE$ returned";
  } catch (const std::length_error& e) {
    EXPECT_STREQ(e.what(),
                 "LOADFILE$: the file's 3221225472 bytes are more than a string can hold");
  }
  EXPECT_EQ(SizeOf(path_), kSize);
}

}  // namespace
