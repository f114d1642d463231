// The child-process helpers on Windows: CreateProcessW with the standard
// handles given to the child, and the C runtime's descriptors for pipes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <cwctype>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>

#include "process.h"

namespace {

std::wstring Wide(const std::string& utf8) { return std::filesystem::u8path(utf8).wstring(); }

// The children started and not yet reaped, by process id, so that an id
// is never looked up again once the process is gone and its id reused.
std::mutex children_mutex;
std::map<pid_t, HANDLE> children;

HANDLE ChildHandle(pid_t pid) {
  std::lock_guard<std::mutex> lock(children_mutex);
  auto it = children.find(pid);
  return it == children.end() ? nullptr : it->second;
}

void Forget(pid_t pid) {
  std::lock_guard<std::mutex> lock(children_mutex);
  auto it = children.find(pid);
  if (it == children.end()) return;
  CloseHandle(it->second);
  children.erase(it);
}

// One argument as the child's C runtime splits its command line again:
// quoted, with the backslashes before a quote (and before the closing
// quote) doubled.
void AppendQuoted(std::wstring& line, const std::wstring& arg) {
  line += L'"';
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(2 * backslashes, L'\\');
  line += L'"';
}

// Names of variables compare without regard to case on Windows.
struct NoCase {
  bool operator()(const std::wstring& a, const std::wstring& b) const {
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(),
        [](wchar_t x, wchar_t y) { return towupper(x) < towupper(y); });
  }
};

// The parent's environment with the command's changes, as CreateProcessW
// takes it: NAME=value strings, sorted, each ended by a zero and the whole
// by another.
std::wstring Environment(const std::map<std::string, std::optional<std::string>>& changes) {
  std::map<std::wstring, std::wstring, NoCase> variables;
  wchar_t* block = GetEnvironmentStringsW();
  for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
    // Entries such as "=C:=C:\dir" keep a drive's folder; their name starts with '='.
    const wchar_t* equals = wcschr(entry + 1, L'=');
    if (equals == nullptr) continue;
    variables[std::wstring(entry, equals)] = equals + 1;
  }
  FreeEnvironmentStringsW(block);
  for (const auto& [name, value] : changes) {
    if (value) {
      variables[Wide(name)] = Wide(*value);
    } else {
      variables.erase(Wide(name));
    }
  }
  std::wstring result;
  for (const auto& [name, value] : variables) {
    result += name + L'=' + value;
    result += L'\0';
  }
  result += L'\0';
  return result;
}

// An inheritable copy of `handle`, or nullptr.
HANDLE Inheritable(HANDLE handle) {
  HANDLE copy = nullptr;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
      !DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE,
                       DUPLICATE_SAME_ACCESS)) {
    return nullptr;
  }
  return copy;
}

HANDLE OsHandle(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

}  // namespace

pid_t Spawn(const ChildCommand& command) {
  std::wstring line;
  for (const auto& arg : command.argv) {
    if (!line.empty()) line += L' ';
    AppendQuoted(line, Wide(arg));
  }
  std::wstring environment = Environment(command.env);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = Inheritable(GetStdHandle(STD_INPUT_HANDLE));
  startup.hStdOutput = Inheritable(command.stdout_fd >= 0 ? OsHandle(command.stdout_fd)
                                                          : GetStdHandle(STD_OUTPUT_HANDLE));
  if (command.stderr_path.empty()) {
    startup.hStdError = Inheritable(GetStdHandle(STD_ERROR_HANDLE));
  } else {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    startup.hStdError = CreateFileW(Wide(command.stderr_path).c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (startup.hStdError == INVALID_HANDLE_VALUE) startup.hStdError = nullptr;
  }

  std::wstring workdir = command.workdir.empty() ? std::wstring() : Wide(command.workdir);
  PROCESS_INFORMATION process{};
  bool started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                                CREATE_UNICODE_ENVIRONMENT, environment.data(),
                                workdir.empty() ? nullptr : workdir.c_str(), &startup, &process);
  DWORD error = GetLastError();
  for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
    if (handle != nullptr) CloseHandle(handle);
  }
  if (!started) {
    ADD_FAILURE() << "CreateProcessW failed for " << command.argv[0] << ": error " << error;
    return -1;
  }
  CloseHandle(process.hThread);
  auto pid = static_cast<pid_t>(process.dwProcessId);
  std::lock_guard<std::mutex> lock(children_mutex);
  children[pid] = process.hProcess;
  return pid;
}

std::optional<int> WaitExit(pid_t pid, double seconds) {
  HANDLE process = ChildHandle(pid);
  if (process == nullptr) return std::nullopt;
  if (WaitForSingleObject(process, static_cast<DWORD>(seconds * 1000)) != WAIT_OBJECT_0) {
    return std::nullopt;
  }
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  Forget(pid);
  return static_cast<int>(code);
}

void Kill(pid_t pid) {
  HANDLE process = ChildHandle(pid);
  if (process == nullptr) return;
  TerminateProcess(process, 128 + 9);
  WaitForSingleObject(process, INFINITE);
  Forget(pid);
}

std::string ReadPipe(int fd) {
  std::string text;
  char buffer[4096];
  for (int n; (n = _read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  _close(fd);
  return text;
}

std::string MakeTempDir() {
  std::random_device random;
  std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path dir = base / ("multab-test-" + std::to_string(random()));
    std::error_code error;
    if (std::filesystem::create_directory(dir, error)) return dir.u8string();
  }
  ADD_FAILURE() << "can't make a folder under " << base.u8string();
  return "";
}
