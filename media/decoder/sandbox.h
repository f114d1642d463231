// The decoder's confinement: limits that only ever lower what it was given,
// and a system-call filter that leaves it memory, its reply and its end.

#ifndef MULTAB_MEDIA_DECODER_SANDBOX_H
#define MULTAB_MEDIA_DECODER_SANDBOX_H

#include <cstdint>

namespace multab_media {

// Closes every descriptor above `last`, whatever the caller left open.
void CloseDescriptorsAbove(int last);

// Lowers the limits of processor time (to `processor_seconds`), of core
// files and of locked memory (to none), each kept where the process has it
// lower already.
void LowerLimits(int processor_seconds);

// Lowers the limit of address space to what the process has mapped now,
// as the kernel counts it against that limit, plus `more_bytes`: found by
// trying a page's mapping under lower and lower limits, so that no /proc
// is needed. False, with the reason as SDL's error, where it can't be set.
//
// Example:
//   if (!LimitAddressSpace(kDecoderBytes)) return AnswerError(SDL_GetError());
bool LimitAddressSpace(uint64_t more_bytes);

// Installs the filter (no_new_privs set before, by DropRights): from here
// on the process may map private anonymous memory, unmap, move and
// protect memory (never executable), write to `reply` and to standard
// error (on /dev/null, where libraries' warnings go), ask the machine's
// memory size (sysinfo), and end; any other call, or mmap flags or madvise
// advice that decoding doesn't use (MAP_LOCKED, MAP_HUGETLB,
// MADV_HWPOISON...), ends it with SIGSYS. False, with the reason as SDL's
// error, when the filter could not be installed.
//
// Example:
//   if (!EnterSandbox(kDecoderReply)) return SendReply(kDecoderReply, nullptr);
bool EnterSandbox(int reply);

}  // namespace multab_media

#endif  // MULTAB_MEDIA_DECODER_SANDBOX_H
