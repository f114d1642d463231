/*
 * Runs a call with one file descriptor redirected to a file and returns what arrived there.
 */
#include "capture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "process.h"

std::string CaptureOutput(int fd, const std::string& sink_path, const std::function<void()>& call) {
  std::FILE* sink = std::fopen(sink_path.c_str(), "w");
  if (sink == nullptr) {
    ADD_FAILURE() << "can't write " << sink_path;
    return "";
  }
  // Whatever the streams hold already belongs to the real output.
  std::fflush(nullptr);
  int saved = dup(fd);
  dup2(fileno(sink), fd);
  call();
  // Buffered output must leave while fd still points at the sink, or it would reach the real
  // output.
  std::fflush(nullptr);
  dup2(saved, fd);
  close(saved);
  std::fclose(sink);
  return ReadFile(sink_path);
}
