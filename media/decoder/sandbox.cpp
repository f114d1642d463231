// The decoder's confinement, by rlimits and a seccomp filter.

#include "sandbox.h"

#include <SDL.h>
#include <dirent.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define MULTAB_SANITIZER_RUNTIME 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MULTAB_SANITIZER_RUNTIME 1
#endif
#endif

namespace multab_media {
namespace {

// Lowers a limit to `soft` and `hard`, or keeps the process's where it is
// lower already: a caller that may raise limits (root) gives its decoder
// no more than it has itself.
void LowerLimit(int resource, rlim_t soft, rlim_t hard) {
  rlimit limit = {};
  if (getrlimit(resource, &limit) != 0) return;
  limit.rlim_cur = std::min(limit.rlim_cur, soft);
  limit.rlim_max = std::min(limit.rlim_max, hard);
  limit.rlim_cur = std::min(limit.rlim_cur, limit.rlim_max);
  setrlimit(resource, &limit);
}

// The bytes of address space that the process has mapped, or 0 when
// /proc can't say.
uint64_t AddressSpaceMapped() {
  std::ifstream statm("/proc/self/statm");
  uint64_t pages = 0;
  long page_size = sysconf(_SC_PAGESIZE);
  if (!(statm >> pages) || page_size <= 0) return 0;
  return pages * static_cast<uint64_t>(page_size);
}

}  // namespace

void CloseDescriptorsAbove(int last) {
#if defined(SYS_close_range)
  if (syscall(SYS_close_range, last + 1, ~0U, 0) == 0) return;
#endif
  // Kernels before 5.9: the open ones, as /proc lists them.
  std::vector<int> open;
  if (DIR* fds = opendir("/proc/self/fd")) {
    while (dirent* entry = readdir(fds)) {
      int fd = std::atoi(entry->d_name);
      if (fd > last && fd != dirfd(fds)) open.push_back(fd);
    }
    closedir(fds);
  }
  for (int fd : open) close(fd);
}

void LowerLimits(int processor_seconds, uint64_t more_bytes) {
  auto seconds = static_cast<rlim_t>(processor_seconds);
  LowerLimit(RLIMIT_CPU, seconds, seconds + 1);
  LowerLimit(RLIMIT_CORE, 0, 0);
  LowerLimit(RLIMIT_MEMLOCK, 0, 0);
  uint64_t mapped = AddressSpaceMapped();
  if (mapped > 0) LowerLimit(RLIMIT_AS, mapped + more_bytes, mapped + more_bytes);
}

bool EnterSandbox(int reply) {
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_KILL_PROCESS);
  if (filter == nullptr) {
    SDL_SetError("the decoder can't make its system-call filter");
    return false;
  }
  auto allow = [filter](int call) {
    return seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) == 0;
  };
  auto allow_if = [filter](int call, scmp_arg_cmp condition) {
    return seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 1, condition) == 0;
  };
  // libseccomp's SCMP_A0 and the like leave a field to be zeroed, which
  // clang warns of.
  auto argument = [](unsigned index, scmp_compare compare, scmp_datum_t a, scmp_datum_t b) {
    return scmp_arg_cmp{index, compare, a, b};
  };
  const scmp_arg_cmp not_executable = argument(2, SCMP_CMP_MASKED_EQ, PROT_EXEC, 0);
  bool made =
      allow(SCMP_SYS(brk)) && allow(SCMP_SYS(munmap)) && allow(SCMP_SYS(mremap)) &&
      allow(SCMP_SYS(madvise)) && allow_if(SCMP_SYS(mmap), not_executable) &&
      allow_if(SCMP_SYS(mprotect), not_executable) &&
      allow_if(SCMP_SYS(write), argument(0, SCMP_CMP_EQ, static_cast<scmp_datum_t>(reply), 0)) &&
      allow_if(SCMP_SYS(write), argument(0, SCMP_CMP_EQ, STDERR_FILENO, 0)) &&
      allow(SCMP_SYS(exit_group)) && allow(SCMP_SYS(exit)) &&
      // glibc's qsort, which libtiff calls, asks how much memory
      // the machine has.
      allow(SCMP_SYS(sysinfo));
#if defined(MULTAB_SANITIZER_RUNTIME)
  // AddressSanitizer's runtime takes its signal stack down as it ends.
  made = made && allow(SCMP_SYS(sigaltstack));
#endif
#if defined(__NR_mmap2)
  made = made && allow_if(SCMP_SYS(mmap2), not_executable);
#endif
  int loaded = made ? seccomp_load(filter) : -EINVAL;
  seccomp_release(filter);
  if (loaded != 0) {
    SDL_SetError("the decoder can't install its system-call filter: %s", std::strerror(-loaded));
    return false;
  }
  return true;
}

}  // namespace multab_media
