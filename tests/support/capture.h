// What a call writes to standard output or standard error, for tests of
// functions that report by printing.

#ifndef MULTAB_TESTS_SUPPORT_CAPTURE_H
#define MULTAB_TESTS_SUPPORT_CAPTURE_H

#include <functional>
#include <string>

// Runs `call` with the file descriptor `fd` (STDOUT_FILENO, STDERR_FILENO)
// going to the file `sink_path`, made afresh and left in place, and returns
// what was written to it, through the C streams or the descriptor itself.
std::string CaptureOutput(int fd, const std::string& sink_path, const std::function<void()>& call);

#endif  // MULTAB_TESTS_SUPPORT_CAPTURE_H
