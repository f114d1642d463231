// The kernel sets, and the choice among them: once, at start-up, by the
// features of the running CPU, so that one binary runs on every x86-64 and
// is fast on each.

#include "kernels.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#if MULTAB_AVX2 && defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

namespace multab_strings {

namespace {

constexpr Kernels kPlain = {"plain",
                            plain::Find,
                            plain::CountByte,
                            plain::Replace,
                            plain::ReplaceByte,
                            plain::CopyOut,
                            plain::CopyOutDone,
                            plain::FlipCase,
                            plain::MixedCase,
                            plain::ReverseCopy,
                            plain::ReverseInPlace,
                            plain::LastByte,
                            plain::LastSlashAndDot};
#if MULTAB_SSE2
constexpr Kernels kSse2 = {"sse2",
                           sse2::Find,
                           sse2::CountByte,
                           sse2::Replace,
                           sse2::ReplaceByte,
                           sse2::CopyOut,
                           sse2::CopyOutDone,
                           sse2::FlipCase,
                           sse2::MixedCase,
                           sse2::ReverseCopy,
                           sse2::ReverseInPlace,
                           sse2::LastByte,
                           sse2::LastSlashAndDot};
constexpr const Kernels* kBaseline = &kSse2;
#else
constexpr const Kernels* kBaseline = &kPlain;
#endif
#if MULTAB_AVX2
// Streaming stores write 16 bytes at a time whatever the vector width; a
// wider vector doesn't speed up the in-place reverse.
constexpr Kernels kAvx2 = {"avx2",
                           avx2::Find,
                           avx2::CountByte,
                           avx2::Replace,
                           avx2::ReplaceByte,
                           sse2::CopyOut,
                           sse2::CopyOutDone,
                           avx2::FlipCase,
                           avx2::MixedCase,
                           avx2::ReverseCopy,
                           sse2::ReverseInPlace,
                           avx2::LastByte,
                           avx2::LastSlashAndDot};

// Whether the CPU has AVX2 and the system saves its registers.
bool CpuHasAvx2() {
#if defined(__GNUC__)
  __builtin_cpu_init();  // may run before the constructor that fills in what it asks
  return __builtin_cpu_supports("avx2");
#else
  int regs[4];
  __cpuid(regs, 1);
  const bool avx_saved = (regs[2] & (1 << 27)) != 0 && (regs[2] & (1 << 28)) != 0 &&
                         (_xgetbv(0) & 6) == 6;  // OSXSAVE, AVX; XMM and YMM state
  __cpuidex(regs, 7, 0);
  return avx_saved && (regs[1] & (1 << 5)) != 0;
#endif
}
#endif

#if MULTAB_AVX512
constexpr Kernels kAvx512 = {"avx512",
                             avx512::Find,
                             avx512::CountByte,
                             avx512::Replace,
                             avx2::ReplaceByte,
                             sse2::CopyOut,
                             sse2::CopyOutDone,
                             avx2::FlipCase,
                             avx512::MixedCase,
                             avx2::ReverseCopy,
                             sse2::ReverseInPlace,
                             avx2::LastByte,
                             avx2::LastSlashAndDot};

// Whether the CPU has AVX-512 F, BW and VL and BMI2, and the system saves
// the mask registers and all 512 bits of the vector registers.
bool CpuHasAvx512() {
#if defined(__GNUC__)
  // These ask XCR0 for the registers' state as well as CPUID.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("bmi2") &&
         __builtin_cpu_supports("bmi");
#else
  int regs[4];
  __cpuid(regs, 1);
  // OSXSAVE; XMM, YMM, the mask registers and both halves of ZMM's state.
  const bool saved = (regs[2] & (1 << 27)) != 0 && (_xgetbv(0) & 0xe6) == 0xe6;
  __cpuidex(regs, 7, 0);
  const auto ebx = static_cast<unsigned>(regs[1]);
  constexpr unsigned kBmi1 = 1u << 3, kBmi2 = 1u << 8, kF = 1u << 16, kBw = 1u << 30,
                     kVl = 1u << 31;
  return saved && (ebx & (kBmi1 | kBmi2 | kF | kBw | kVl)) == (kBmi1 | kBmi2 | kF | kBw | kVl);
#endif
}
#endif

const Kernels* Best() {
#if MULTAB_AVX512
  if (CpuHasAvx512()) return &kAvx512;
#endif
#if MULTAB_AVX2
  if (CpuHasAvx2()) return &kAvx2;
#endif
  return kBaseline;
}

}  // namespace

// Constant-initialized, so that a call from another file's static
// initializer, which may run before the choice below, finds a set it can run.
const Kernels* active_kernels = kBaseline;

namespace {
// The set that MULTAB_KERNELS names, read once: so that one machine can run,
// test and bench each set it has.
const Kernels* const kNamed = KernelsNamed(std::getenv("MULTAB_KERNELS"));
[[maybe_unused]] const bool kChosen = (active_kernels = kNamed != nullptr ? kNamed : Best(), true);
}  // namespace

const Kernels* KernelsNamed(const char* name) {
  if (name == nullptr || *name == '\0') return nullptr;
  const std::vector<const Kernels*> runnable = RunnableKernels();
  std::string names;
  for (const Kernels* kernels : runnable) {
    if (std::strcmp(kernels->name, name) == 0) return kernels;
    names += names.empty() ? kernels->name : std::string(", ") + kernels->name;
  }
  std::fprintf(stderr, "MULTAB_KERNELS=%s: this build and CPU run %s; using %s\n", name,
               names.c_str(), Best()->name);
  return nullptr;
}

std::vector<const Kernels*> TestedKernels() {
  if (kNamed != nullptr) return {kNamed};
  return RunnableKernels();
}

std::vector<const Kernels*> RunnableKernels() {
  std::vector<const Kernels*> runnable = {&kPlain};
#if MULTAB_SSE2
  runnable.push_back(&kSse2);
#endif
#if MULTAB_AVX2
  if (CpuHasAvx2()) runnable.push_back(&kAvx2);
#endif
#if MULTAB_AVX512
  if (CpuHasAvx512()) runnable.push_back(&kAvx512);
#endif
  return runnable;
}

void UseKernels(const Kernels& kernels) { active_kernels = &kernels; }

}  // namespace multab_strings
