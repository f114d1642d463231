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
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MULTAB_SANITIZER_RUNTIME 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MULTAB_SANITIZER_RUNTIME 1
#endif
#endif

namespace multab_media {
namespace {

// The mmap flags and madvise advice that decoding uses, as strace shows
// them in decodes of each format that the tests read: glibc's allocator
// maps private anonymous memory and gives no advice; the sanitizers'
// runtime places its own (MAP_FIXED, MAP_NORESERVE), keeps it out of core
// files and huge pages, and gives back the shadow of memory freed
// (ThreadSanitizer's MADV_DONTNEED). The filter refuses any other,
// MAP_LOCKED, MAP_HUGETLB, MADV_HWPOISON and MADV_SOFT_OFFLINE among them.
#if defined(MULTAB_SANITIZER_RUNTIME)
constexpr scmp_datum_t kMapFlags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE;
constexpr std::array<int, 3> kAdvice = {MADV_DONTDUMP, MADV_NOHUGEPAGE, MADV_DONTNEED};
#else
constexpr scmp_datum_t kMapFlags = MAP_PRIVATE | MAP_ANONYMOUS;
constexpr std::array<int, 0> kAdvice = {};
#endif

// Lowers a limit to `soft` and `hard`, or keeps the process's where it is
// lower already: a caller that may raise limits (root) gives its decoder
// no more than it has itself.
void LowerLimit(int resource, uint64_t soft, uint64_t hard) {
  rlimit limit = {};
  if (getrlimit(resource, &limit) != 0) return;
  // Where rlim_t is narrower, a value past it is no limit.
  auto as_limit = [](uint64_t value) {
    return value >= RLIM_INFINITY ? RLIM_INFINITY : static_cast<rlim_t>(value);
  };
  limit.rlim_cur = std::min(limit.rlim_cur, as_limit(soft));
  limit.rlim_max = std::min(limit.rlim_max, as_limit(hard));
  limit.rlim_cur = std::min(limit.rlim_cur, limit.rlim_max);
  setrlimit(resource, &limit);
}

// Whether one page more can be mapped under a limit of address space of
// `pages` pages; the hard limit stays `hard`.
bool PageFitsUnder(uint64_t pages, rlim_t hard, size_t page) {
  rlimit limit = {static_cast<rlim_t>(pages * page), hard};
  if (setrlimit(RLIMIT_AS, &limit) != 0) return false;
  void* mapped = mmap(nullptr, page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return false;
  munmap(mapped, page);
  return true;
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

void LowerLimits(int processor_seconds) {
  auto seconds = static_cast<uint64_t>(processor_seconds);
  LowerLimit(RLIMIT_CPU, seconds, seconds + 1);
  LowerLimit(RLIMIT_CORE, 0, 0);
  LowerLimit(RLIMIT_MEMLOCK, 0, 0);
}

bool LimitAddressSpace(uint64_t more_bytes) {
  rlimit given = {};
  long page_size = sysconf(_SC_PAGESIZE);
  if (getrlimit(RLIMIT_AS, &given) != 0 || page_size <= 0) {
    SDL_SetError("the decoder can't read its limit of address space: %s", std::strerror(errno));
    return false;
  }
  auto page = static_cast<size_t>(page_size);
  // The kernel refuses a mapping that would take the pages mapped past the
  // limit: the fewest pages under which one more fits is one more than
  // those mapped. Under a limit that already binds, those are as many.
  // Doubling from 64 MiB, then halving back: 15 tries (40 us) for a
  // decoder that has mapped less, where halving from no limit takes 52.
  const uint64_t given_pages = static_cast<uint64_t>(given.rlim_cur) / page;
  uint64_t fails = 0;
  uint64_t fits = std::min<uint64_t>(given_pages, (uint64_t{64} << 20) / page);
  bool bound = false;
  while (!bound && !PageFitsUnder(fits, given.rlim_max, page)) {
    bound = fits == given_pages;
    fails = fits;
    fits = std::min(given_pages, fits * 2);
  }
  while (!bound && fits - fails > 1) {
    uint64_t middle = fails + (fits - fails) / 2;
    (PageFitsUnder(middle, given.rlim_max, page) ? fits : fails) = middle;
  }
  if (setrlimit(RLIMIT_AS, &given) != 0) {
    SDL_SetError("the decoder can't set its limit of address space: %s", std::strerror(errno));
    return false;
  }
  uint64_t mapped = (bound ? fits : fits - 1) * page;
  LowerLimit(RLIMIT_AS, mapped + more_bytes, mapped + more_bytes);
  return true;
}

bool EnterSandbox(int reply) {
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_KILL_PROCESS);
  if (filter == nullptr) {
    SDL_SetError("the decoder can't make its system-call filter");
    return false;
  }
  auto allow_if = [filter](int call, std::initializer_list<scmp_arg_cmp> conditions) {
    return seccomp_rule_add_array(filter, SCMP_ACT_ALLOW, call,
                                  static_cast<unsigned>(conditions.size()),
                                  conditions.begin()) == 0;
  };
  auto allow = [&allow_if](int call) { return allow_if(call, {}); };
  // libseccomp's SCMP_A0 and the like leave a field to be zeroed, which
  // clang warns of.
  auto argument = [](unsigned index, scmp_compare compare, scmp_datum_t a, scmp_datum_t b) {
    return scmp_arg_cmp{index, compare, a, b};
  };
  const scmp_arg_cmp not_executable = argument(2, SCMP_CMP_MASKED_EQ, PROT_EXEC, 0);
  const scmp_arg_cmp mapped_as_decoding_maps = argument(3, SCMP_CMP_MASKED_EQ, ~kMapFlags, 0);
  bool made =
      allow(SCMP_SYS(brk)) && allow(SCMP_SYS(munmap)) &&
      allow_if(SCMP_SYS(mmap), {not_executable, mapped_as_decoding_maps}) &&
      allow_if(SCMP_SYS(mprotect), {not_executable}) &&
      // glibc's realloc moves a mapped block, never onto another.
      allow_if(SCMP_SYS(mremap),
               {argument(3, SCMP_CMP_MASKED_EQ, ~scmp_datum_t{MREMAP_MAYMOVE}, 0)}) &&
      allow_if(SCMP_SYS(write), {argument(0, SCMP_CMP_EQ, static_cast<scmp_datum_t>(reply), 0)}) &&
      allow_if(SCMP_SYS(write), {argument(0, SCMP_CMP_EQ, STDERR_FILENO, 0)}) &&
      allow(SCMP_SYS(exit_group)) && allow(SCMP_SYS(exit)) &&
      // glibc's qsort, which libtiff calls, asks how much memory
      // the machine has.
      allow(SCMP_SYS(sysinfo));
  for (int advice : kAdvice) {
    made = made && allow_if(SCMP_SYS(madvise),
                            {argument(2, SCMP_CMP_EQ, static_cast<scmp_datum_t>(advice), 0)});
  }
#if defined(MULTAB_SANITIZER_RUNTIME)
  // AddressSanitizer's runtime takes its signal stack down as it ends,
  // and names the process in the warnings that it writes where /proc is
  // missing.
  made = made && allow(SCMP_SYS(sigaltstack)) && allow(SCMP_SYS(getpid));
#endif
#if defined(__NR_mmap2)
  made = made && allow_if(SCMP_SYS(mmap2), {not_executable, mapped_as_decoding_maps});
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
