#include "capture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

std::string CaptureOutput(int fd, const std::function<void()>& call) {
  std::FILE* sink = std::tmpfile();
  if (sink == nullptr) {
    ADD_FAILURE() << "tmpfile failed";
    return "";
  }
  // Whatever the streams hold already belongs to the real output.
  std::fflush(nullptr);
  int saved = dup(fd);
  dup2(fileno(sink), fd);
  call();
  std::fflush(nullptr);
  dup2(saved, fd);
  close(saved);
  std::string written;
  std::rewind(sink);
  for (int c = std::fgetc(sink); c != EOF; c = std::fgetc(sink)) written += static_cast<char>(c);
  std::fclose(sink);
  return written;
}
