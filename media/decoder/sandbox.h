// The decoder's confinement: limits that only ever lower what it was given,
// and a system-call filter that leaves it memory, its reply and its end.

#ifndef MULTAB_MEDIA_DECODER_SANDBOX_H
#define MULTAB_MEDIA_DECODER_SANDBOX_H

#include <cstdint>

namespace multab_media {

// Closes every descriptor above `last`, whatever the caller left open.
void CloseDescriptorsAbove(int last);

// Lowers the limits of processor time (to `processor_seconds`), of core
// files and locked memory (to none) and of address space (to what is
// mapped now plus `more_bytes`), each kept where the process has it lower
// already.
void LowerLimits(int processor_seconds, uint64_t more_bytes);

// Installs the filter (no_new_privs set before, by DropRights): from here on
// the process may map, unmap and protect memory (never executable), write
// to `reply` and to standard error (on /dev/null, where libraries' warnings
// go), ask the machine's memory size (sysinfo), and end; any other call ends it with SIGSYS. False,
// with the reason as SDL's error, when the filter could not be installed.
//
// Example:
//   if (!EnterSandbox(kDecoderReply)) return SendReply(kDecoderReply, nullptr);
bool EnterSandbox(int reply);

}  // namespace multab_media

#endif  // MULTAB_MEDIA_DECODER_SANDBOX_H
