// The decoder's giving up of its caller's personality flags, identity and
// capabilities, by system calls alone: it needs neither /proc (but for a
// start again) nor the name service.

#include "rights.h"

#include <SDL.h>
#include <grp.h>
#include <linux/capability.h>
#include <sys/personality.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace multab_media {
namespace {

// The argument that marks the program's start again, after which a flag
// still set is one that the start itself sets: never a third start.
constexpr char kStartedAgain[] = "--started-without-personality-flags";

// Whether the process has no capability left in any of its sets but the
// bounding one.
bool HoldsNoCapability() {
  __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, sets) != 0) return false;
  for (const auto& set : sets) {
    if (set.effective != 0 || set.permitted != 0 || set.inheritable != 0) return false;
  }
  return true;
}

bool Fail(const char* what) {
  SDL_SetError("the decoder can't %s: %s", what, std::strerror(errno));
  return false;
}

}  // namespace

bool StartWithoutPersonalityFlags(char** argv) {
  int persona = personality(0xffffffff);
  if (persona == -1) return Fail("read its personality");
  unsigned flags = static_cast<unsigned>(persona) & ~static_cast<unsigned>(PER_MASK);
  if (flags == 0) return true;
  int argc = 0;
  while (argv[argc] != nullptr) ++argc;
  if (argc > 2 && std::strcmp(argv[2], kStartedAgain) == 0) {
    SDL_SetError("the decoder starts with the personality flags 0x%x, which it can't clear", flags);
    return false;
  }
  if (personality(static_cast<unsigned long>(persona & PER_MASK)) == -1) {
    return Fail("clear the flags of its personality");
  }
  char empty[] = "";
  char again[sizeof kStartedAgain];
  std::memcpy(again, kStartedAgain, sizeof again);
  char* arguments[] = {argv[0], argc > 1 ? argv[1] : empty, again, nullptr};
  // The running file itself, whatever its path names now.
  execv("/proc/self/exe", arguments);
  return Fail("start again without the flags of its personality");
}

bool DropRights() {
  uid_t real_user = 0, effective_user = 0, saved_user = 0;
  gid_t real_group = 0, effective_group = 0, saved_group = 0;
  if (getresuid(&real_user, &effective_user, &saved_user) != 0 ||
      getresgid(&real_group, &effective_group, &saved_group) != 0) {
    return Fail("read its identity");
  }
  uid_t user = real_user;
  gid_t group = real_group;
  if (real_user == 0 || effective_user == 0 || saved_user == 0) {
    if (real_user == 0) {
      user = kUnprivilegedUser;
      group = kUnprivilegedGroup;
    } else if (real_group == 0) {
      group = kUnprivilegedGroup;
    }
    // A user namespace may forbid setgroups to a process that has none.
    if (setgroups(0, nullptr) != 0 && getgroups(0, nullptr) != 0) {
      return Fail("leave its supplementary groups");
    }
    // While the process may still change it (CAP_SETPCAP): the set that
    // bounds what any later program could be given. no_new_privs and the
    // filter leave none to give, where the caller kept the process from it.
    for (int capability = 0; prctl(PR_CAPBSET_READ, capability, 0, 0, 0) >= 0; ++capability) {
      prctl(PR_CAPBSET_DROP, capability, 0, 0, 0);
    }
  }
  // The group first, while the user may still change it.
  if (setresgid(group, group, group) != 0 || setresuid(user, user, user) != 0) {
    SDL_SetError("the decoder can't take the identity %u:%u: %s", static_cast<unsigned>(user),
                 static_cast<unsigned>(group), std::strerror(errno));
    return false;
  }
  // Kernels before 4.3 have no ambient set.
  if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL) {
    return Fail("clear its ambient capabilities");
  }
  __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capset, &header, none) != 0) return Fail("drop its capabilities");
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return Fail("give up gaining privileges");
  uid_t now[3] = {};
  if (getresuid(&now[0], &now[1], &now[2]) != 0 || now[0] != user || now[1] != user ||
      now[2] != user || user == 0 || !HoldsNoCapability()) {
    SDL_SetError("the decoder still holds rights after giving them up");
    return false;
  }
  return true;
}

}  // namespace multab_media
