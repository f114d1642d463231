// What the decoder gives up of what it inherits from its caller: the flags
// of its personality, its identity where that is root, and every
// capability, before it reads a byte of the picture.

#ifndef MULTAB_MEDIA_DECODER_RIGHTS_H
#define MULTAB_MEDIA_DECODER_RIGHTS_H

#include <sys/types.h>

namespace multab_media {

// Who the decoder runs as where its caller is root and has no other real
// user: Debian's nobody and nogroup, the kernel's overflow ids. Fixed here
// rather than asked of the name service, which would load its modules
// into a process that is still root.
constexpr uid_t kUnprivilegedUser = 65534;
constexpr gid_t kUnprivilegedGroup = 65534;

// Starts the program again, `argv` as it was started, where it runs with a
// flag of the caller's personality (setarch -R, a debugger): no address
// randomisation, readable memory that is executable too, and the like,
// which the kernel applies when it lays out a program. Returns where none
// is set; false, with the reason as SDL's error, where they can't be
// cleared.
//
// Example:
//   if (!StartWithoutPersonalityFlags(argv)) return AnswerError(SDL_GetError());
bool StartWithoutPersonalityFlags(char** argv);

// Takes an unprivileged identity where any of the process's user ids is
// root: the real user and group where the real user is not root (a
// program installed setuid root), else kUnprivilegedUser and
// kUnprivilegedGroup, with no supplementary group and an empty bounding
// set. In any case it drops every capability (effective, permitted,
// inheritable, ambient) and gives up gaining any (no_new_privs). False,
// with the reason as SDL's error, where it could not.
//
// Example:
//   if (!DropRights()) return AnswerError(SDL_GetError());
bool DropRights();

}  // namespace multab_media

#endif  // MULTAB_MEDIA_DECODER_RIGHTS_H
