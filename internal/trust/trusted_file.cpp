#include "trusted_file.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace multab_trust {
namespace {

// A number as text. Not std::to_string, whose instances a shared library
// would export.
std::string Number(unsigned long long n) {
  char text[24];
  std::snprintf(text, sizeof text, "%llu", n);
  return text;
}

// As many as the kernel follows in one lookup.
constexpr int kMaxLinks = 40;

// A descriptor closed with the object.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Reset(-1); }
  int get() const { return fd_; }
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// Room for a getgrgid_r or getpwnam_r answer, grown while it is too small.
template <typename Entry, typename Lookup>
bool LookUp(Entry& entry, std::vector<char>& room, Lookup lookup) {
  room.resize(4096);
  for (;;) {
    Entry* found = nullptr;
    int error = lookup(&entry, room.data(), room.size(), &found);
    if (error == ERANGE && room.size() < (1u << 24)) {
      room.resize(room.size() * 2);
      continue;
    }
    return error == 0 && found != nullptr;
  }
}

// Whether anyone but `user` and root is in group `gid`, listed as a member
// or by their primary group. A group that can't be read counts as shared.
bool GroupHasOthers(gid_t gid, uid_t user) {
  auto other = [user](uid_t uid) { return uid != user && uid != 0; };
  group found = {};
  std::vector<char> room;
  if (!LookUp(found, room, [gid](group* g, char* b, size_t n, group** r) {
        return getgrgid_r(gid, g, b, n, r);
      })) {
    return true;
  }
  std::vector<char> member_room;
  for (char** name = found.gr_mem; *name != nullptr; ++name) {
    passwd member = {};
    if (!LookUp(member, member_room,
                [name](passwd* p, char* b, size_t n, passwd** r) {
                  return getpwnam_r(*name, p, b, n, r);
                }) ||
        other(member.pw_uid)) {
      return true;
    }
  }
  // The walk of every user is one for the whole process.
  static std::mutex walk;
  std::lock_guard<std::mutex> hold(walk);
  bool others = false;
  passwd entry = {};
  char entry_room[4096];
  setpwent();
  for (passwd* got = nullptr;
       !others && getpwent_r(&entry, entry_room, sizeof entry_room, &got) == 0 && got != nullptr;) {
    others = entry.pw_gid == gid && other(entry.pw_uid);
  }
  endpwent();
  return others;
}

// The entries of a POSIX ACL as the kernel stores it in the attribute
// system.posix_acl_access: a version, then tag, permissions and id each.
struct AclEntry {
  uint16_t tag;
  uint16_t permissions;
  uint32_t id;
};
constexpr uint32_t kAclVersion = 2;
constexpr uint16_t kAclUser = 0x02, kAclGroup = 0x08, kAclMask = 0x10;
constexpr uint16_t kAclWrite = 2;
constexpr char kAclName[] = "system.posix_acl_access";

// The ACL of `fd`: none where the file has no entries beyond its mode. An
// O_PATH descriptor's is read by its name in /proc, which no one can
// change under it. False where it can't be read.
bool ReadAcl(int fd, bool path_only, std::vector<AclEntry>& entries) {
  const std::string by_name = "/proc/self/fd/" + Number(fd);
  auto get = [&](void* to, size_t size) {
    return path_only ? getxattr(by_name.c_str(), kAclName, to, size)
                     : fgetxattr(fd, kAclName, to, size);
  };
  ssize_t size = get(nullptr, 0);
  if (size < 0) return errno == ENODATA || errno == ENOTSUP;
  std::vector<char> bytes(static_cast<size_t>(size));
  size = get(bytes.data(), bytes.size());
  uint32_t version = 0;
  if (size < static_cast<ssize_t>(sizeof version)) return false;
  const size_t after_version = static_cast<size_t>(size) - sizeof version;
  std::memcpy(&version, bytes.data(), sizeof version);
  if (version != kAclVersion || after_version % sizeof(AclEntry) != 0) return false;
  entries.resize(after_version / sizeof(AclEntry));
  std::memcpy(entries.data(), bytes.data() + sizeof version, entries.size() * sizeof(AclEntry));
  return true;
}

// Why `what`, open as `fd` and as `info` tells of it, may have been put
// there or changed by another user: it belongs to one, or one can write it.
// Empty when only the user and root can have.
std::string Distrust(const std::string& what, int fd, bool path_only, const struct stat& info) {
  const uid_t user = geteuid();
  if (info.st_uid != user && info.st_uid != 0) {
    return what + " belongs to another user (uid " + Number(info.st_uid) + ")";
  }
  // In a folder with the sticky bit, others can add names but can't
  // rename or remove ours.
  if (S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0) return "";
  if ((info.st_mode & S_IWOTH) != 0) return what + " can be written by every user";
  // With an ACL, the group bits of the mode are the mask: wider than the
  // owning group's own entry, never narrower.
  if ((info.st_mode & S_IWGRP) != 0 && GroupHasOthers(info.st_gid, user)) {
    return what + " can be written by other users of group " + Number(info.st_gid);
  }
  std::vector<AclEntry> acl;
  if (!ReadAcl(fd, path_only, acl)) {
    return what + ": can't read its ACL (" + std::strerror(errno) + ")";
  }
  uint16_t mask = kAclWrite;
  for (const AclEntry& entry : acl) {
    if (entry.tag == kAclMask) mask = entry.permissions;
  }
  for (const AclEntry& entry : acl) {
    if ((entry.permissions & mask & kAclWrite) == 0) continue;
    if (entry.tag == kAclUser && entry.id != user && entry.id != 0) {
      return what + " can be written by user " + Number(entry.id) + " (an ACL entry)";
    }
    if (entry.tag == kAclGroup && GroupHasOthers(entry.id, user)) {
      return what + " can be written by other users of group " + Number(entry.id) +
             " (an ACL entry)";
    }
  }
  return "";
}

// Takes the first step of `rest` (a path, or what is left of one) off it;
// "" where none is left. Empty steps and "." are passed over.
std::string NextStep(std::string& rest) {
  for (;;) {
    if (rest.empty()) return "";
    size_t end = rest.find('/');
    std::string step = rest.substr(0, end);
    rest.erase(0, end == std::string::npos ? rest.size() : end + 1);
    if (!step.empty() && step != ".") return step;
  }
}

// Whether `rest` has another step.
bool HasStep(const std::string& rest) {
  std::string copy = rest;
  return !NextStep(copy).empty();
}

// Where the walk is: the folder held and judged, and its path as walked.
struct Place {
  Descriptor folder;
  std::string path;
};

// Opens the folder where `path` starts (/ or the working directory) into
// `place`; false with errno set where it can't.
bool Start(const std::string& path, Place& place) {
  place.path = !path.empty() && path[0] == '/' ? "/" : ".";
  place.folder.Reset(open(place.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return place.folder.get() >= 0;
}

std::string Joined(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

}  // namespace

TrustedFile OpenTrusted(const std::string& path, Links links) {
  TrustedFile result;
  // The first reason to refuse. The walk goes on without it so that a
  // place with no file at all says so, as an unknown place would.
  std::string distrust;
  auto outcome = [&](Descriptor& file) {
    result.found = true;
    result.refusal = distrust;
    if (distrust.empty()) result.fd = file.Release();
    return result;
  };
  auto missing = [&](int error) {
    result.refusal = std::strerror(error);
    return result;
  };
  Place place;
  if (!Start(path, place)) return missing(errno);
  struct stat info = {};
  if (fstat(place.folder.get(), &info) != 0) return missing(errno);
  distrust = Distrust("the folder " + place.path, place.folder.get(), false, info);
  std::string rest = path;
  int links_followed = 0;
  for (std::string name = NextStep(rest); !name.empty(); name = NextStep(rest)) {
    const bool last = !HasStep(rest);
    if (fstatat(place.folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      return missing(errno);
    }
    const std::string here = Joined(place.path, name);
    if (S_ISLNK(info.st_mode)) {
      if (links == Links::kRefuse) {
        if (distrust.empty()) distrust = here + " is a symbolic link";
        Descriptor none;
        return outcome(none);
      }
      if (++links_followed > kMaxLinks) return missing(ELOOP);
      // The link's own owner counts where others may add names (a sticky
      // folder); what it leads to is walked like the rest.
      if (distrust.empty() && info.st_uid != geteuid() && info.st_uid != 0) {
        distrust = here + " belongs to another user (uid " + Number(info.st_uid) + ")";
      }
      std::vector<char> target(static_cast<size_t>(info.st_size) + 1);
      ssize_t n = readlinkat(place.folder.get(), name.c_str(), target.data(), target.size());
      if (n < 0 || static_cast<size_t>(n) >= target.size()) return missing(n < 0 ? errno : ELOOP);
      const std::string to(target.data(), static_cast<size_t>(n));
      rest = to + "/" + rest;
      if (to[0] == '/') {
        if (!Start(to, place)) return missing(errno);
        if (fstat(place.folder.get(), &info) != 0) return missing(errno);
        if (distrust.empty()) {
          distrust = Distrust("the folder /", place.folder.get(), false, info);
        }
      }
      if (!HasStep(rest)) return missing(EISDIR);
      continue;
    }
    if (!last && !S_ISDIR(info.st_mode)) return missing(ENOTDIR);
    if (last && !S_ISREG(info.st_mode)) {
      if (distrust.empty()) distrust = "it is not a regular file";
      Descriptor none;
      return outcome(none);
    }
    // Nothing at the end is read: without O_NONBLOCK, a FIFO put there
    // since the look would hold the open for a writer.
    const int kind = last ? O_NONBLOCK | O_NOCTTY : O_DIRECTORY;
    bool path_only = false;
    Descriptor next(
        openat(place.folder.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | kind));
    if (next.get() < 0 && errno == EACCES) {
      // A folder that can be searched but not read, a program that can
      // be run but not read.
      path_only = true;
      next.Reset(openat(place.folder.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC | kind));
    }
    if (next.get() < 0) return missing(errno);
    if (fstat(next.get(), &info) != 0) return missing(errno);
    if (!last && !S_ISDIR(info.st_mode)) return missing(ENOTDIR);
    if (last && !S_ISREG(info.st_mode)) {
      if (distrust.empty()) distrust = "it is not a regular file";
      Descriptor none;
      return outcome(none);
    }
    if (distrust.empty()) {
      distrust =
          Distrust(last ? std::string("it") : "the folder " + here, next.get(), path_only, info);
    }
    if (last) return outcome(next);
    place.folder.Reset(next.Release());
    place.path = here;
  }
  return missing(EISDIR);
}

}  // namespace multab_trust
