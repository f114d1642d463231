// Child processes for the tests: the program under test and its X server,
// and the temporary folders and files they work in. Linux's side is in
// process_posix.cpp, Windows' in process_windows.cpp; paths are UTF-8.

#ifndef MULTAB_TESTS_SUPPORT_PROCESS_H
#define MULTAB_TESTS_SUPPORT_PROCESS_H

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

struct ChildCommand {
  std::vector<std::string> argv;
  std::string workdir;                                    // empty: inherit
  std::map<std::string, std::optional<std::string>> env;  // nullopt: unset
  std::string stderr_path;                                // empty: inherit
  int stdout_fd = -1;  // -1: inherit; a C runtime descriptor on Windows too
};

// Starts the child; fails the calling test and returns -1 if it can't.
pid_t Spawn(const ChildCommand& command);

// Waits up to `seconds` for the child to end. Returns its exit status, or
// 128 + signal if a signal ended it, or nullopt if it is still running.
std::optional<int> WaitExit(pid_t pid, double seconds);

// Ends the child with SIGKILL (on Windows, TerminateProcess) if it still
// runs, and reaps it.
void Kill(pid_t pid);

#if !defined(_WIN32)
// An Xvfb of its own on a free display, so that tests never share a screen.
struct XServer {
  pid_t pid = -1;
  std::string display;  // such as ":3"
};
XServer StartXvfb();
void StopXvfb(XServer& server);
#endif

std::string ReadFile(const std::string& path);

#if defined(__linux__)
// The processes whose parent is `parent`, as /proc lists them.
std::vector<pid_t> ChildrenOf(pid_t parent);
#endif

// Everything written into the pipe `fd` until its last writer closed it;
// closes `fd`.
std::string ReadPipe(int fd);

// A fresh empty folder under the system's temporary folder.
std::string MakeTempDir();
void RemoveTree(const std::string& path);

#endif  // MULTAB_TESTS_SUPPORT_PROCESS_H
