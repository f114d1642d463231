// SAVEFILE against other users, crafted links, limits, signals and other
// saves at the same time: the kernel's rules hold as for a plain write, the
// new file keeps what the old one had, and no save leaves a mixed or partial
// file or anything else behind. Run as root (as the full run does) for the
// cases with other users, mounts and kernel settings; as anyone else those
// are skipped.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/fs.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "multab.h"
#include "support/as_user.h"
#include "support/file_tree.h"
#include "support/process.h"

namespace {

class SaveFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir();
    // Other users reach the folder; what they may do there is up to each test.
    chmod(dir_.c_str(), 0755);
  }
  void TearDown() override { RemoveTree(dir_); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  std::string Write(const std::string& name, const std::string& content) {
    std::ofstream(Path(name), std::ios::binary) << content;
    return Path(name);
  }

  std::string MakeFolder(const std::string& name, mode_t mode) {
    const std::string path = Path(name);
    EXPECT_EQ(mkdir(path.c_str(), mode), 0) << path;
    EXPECT_EQ(chmod(path.c_str(), mode), 0) << path;
    return path;
  }

  std::string dir_;
};

#define REQUIRE_ROOT(why) \
  if (geteuid() != 0) GTEST_SKIP() << "needs root: " << why

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the process `pid` is writing into a file under `folder` other than
// `old`: one of its descriptors leads there to a file that is no longer
// empty (an unnamed file's link reads "folder/#inode (deleted)"; its size
// grows during the one write of the whole text, while the descriptor's
// position moves only at its end).
bool IsWritingUnder(pid_t pid, const std::string& folder, const std::string& old) {
  std::error_code ignored;
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(fds, ignored)) {
    char target[4096];
    ssize_t n = readlink(entry.path().c_str(), target, sizeof target);
    const std::string name(target, n > 0 ? static_cast<size_t>(n) : 0);
    struct stat info {};
    if (name.rfind(folder + "/", 0) == 0 && name != old && stat(entry.path().c_str(), &info) == 0 &&
        S_ISREG(info.st_mode) && info.st_size > 0) {
      return true;
    }
  }
  return false;
}

// Starts `body` in a child and returns its pid once the child is writing
// into a file under `folder` other than `old`, or -1 if it ended first.
pid_t StartAndWaitUntilWriting(const std::string& folder, const std::string& old,
                               const std::function<int()>& body) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  while (!IsWritingUnder(pid, folder, old)) {
    if (waitpid(pid, &status, WNOHANG) == pid) return -1;
  }
  return pid;
}

int Reap(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Whether a plain write could open `path`, as the same user.
bool PlainOpenWorks(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK, 0666);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// The links that the kernel would refuse to follow for a plain write
// (fs.protected_symlinks: a link in a sticky, world-writable folder that
// belongs to neither the follower nor the folder's owner) are refused, a
// dangling one too; the same link of the saver's own is followed.
TEST_F(SaveFileTest, FollowsOnlyTheLinksThatOpenFollows) {
  REQUIRE_ROOT("links owned by another user and fs.protected_symlinks");
  SysctlSetting protect("fs/protected_symlinks", "1");
  ASSERT_TRUE(protect.ok()) << "cannot set fs.protected_symlinks";
  TestAccounts accounts;
  const Identity other = accounts.User("links");
  const std::string sticky = MakeFolder("sticky", 01777);
  const std::string victim = MakeFolder("victim", 0700);
  const std::string important = victim + "/important.conf";
  struct Case {
    const char* link;
    std::string target;
    uid_t owner;
    bool followed;
  };
  const Case cases[] = {
      {"report.txt", important, other.uid, false},
      {"dangling.txt", victim + "/new.conf", other.uid, false},
      {"relative.txt", "../victim/important.conf", other.uid, false},
      {"mine.txt", important, 0, true},
      {"mine-dangling.txt", victim + "/mine.conf", 0, true},
  };
  for (const Case& c : cases) {
    std::ofstream(important) << "root's own";
    const std::string link = sticky + "/" + c.link;
    ASSERT_EQ(symlink(c.target.c_str(), link.c_str()), 0);
    ASSERT_EQ(lchown(link.c_str(), c.owner, c.owner), 0);
    ASSERT_EQ(PlainOpenWorks(link), c.followed) << c.link << ": the kernel disagrees";
    unlink((victim + "/mine.conf").c_str());  // made by the plain open

    EXPECT_EQ(SAVEFILE("redirected", link), c.followed) << c.link;
    EXPECT_EQ(Lstat(link).st_mode & S_IFMT, S_IFLNK) << c.link;
    const bool to_important = c.target.find("important") != std::string::npos;
    if (to_important) {
      EXPECT_EQ(ReadFile(important), c.followed ? "redirected" : "root's own") << c.link;
    }
  }
  EXPECT_EQ(Names(victim), (std::vector<std::string>{"important.conf", "mine.conf"}));
}

// The entries of an access ACL in the kernel's own form
// (system.posix_acl_access), as setfacl writes them.
constexpr uint16_t kAclUserObj = 0x01, kAclUser = 0x02, kAclGroupObj = 0x04, kAclMask = 0x10,
                   kAclOther = 0x20;
constexpr uint32_t kAclNoId = UINT32_MAX;
struct AclEntry {
  uint16_t tag, perm;
  uint32_t id;
};
std::string Acl(const std::vector<AclEntry>& entries) {
  std::string acl;
  auto add = [&](const void* p, size_t n) { acl.append(static_cast<const char*>(p), n); };
  const uint32_t version = 2;
  add(&version, 4);
  for (const AclEntry& e : entries) {
    add(&e.tag, 2);
    add(&e.perm, 2);
    add(&e.id, 4);
  }
  return acl;
}

// owner rw-, user `id` rw-, group r--, mask rw-, others r--.
std::string AclWithUser(uint32_t id) {
  return Acl({{kAclUserObj, 6, kAclNoId},
              {kAclUser, 6, id},
              {kAclGroupObj, 4, kAclNoId},
              {kAclMask, 6, kAclNoId},
              {kAclOther, 4, kAclNoId}});
}

// A new file would have the saver as its owner and the saver's group: where
// it can't be given the old file's owner and group, the file is written in
// place, so that it keeps both (and the kernel's write drops the set-user-ID
// and set-group-ID bits, as it does for any write by another user). The
// owner's own file, shared by an ACL or in a group she is not in, stays hers
// and readable by that group.
TEST_F(SaveFileTest, ReplacesOnlyWhereTheOwnerAndTheGroupAreKept) {
  REQUIRE_ROOT("files of other users and groups");
  TestAccounts accounts;
  const gid_t staff = accounts.Group("staff");
  const gid_t auditors = accounts.Group("auditors");
  const Identity member = accounts.User("member", {staff});
  const Identity outsider = accounts.User("outsider");
  const Identity auditor = accounts.User("auditor", {auditors});
  ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
  const Identity root{};
  struct Case {
    const char* what;
    uid_t owner;
    gid_t group;
    mode_t mode;
    std::string acl;  // empty: none
    Identity saver;
    bool replaced;
    mode_t mode_after;
    const Identity* reader = nullptr;  // who must still read it, if anyone
  };
  const Case cases[] = {
      {"a member of the group saves root's tool", 0, staff, 06775, "", member, false, 0775},
      {"anyone saves a world-writable tool", 0, staff, 06777, "", outsider, false, 0777},
      {"root saves it", 0, staff, 06775, "", root, true, 06775},
      {"its owner saves it", member.uid, staff, 06775, "", member, true, 06775},
      {"its owner, not in its group, saves it", outsider.uid, staff, 06775, "", outsider, false,
       0775},
      {"the one an ACL shares the owner's private file with saves it", outsider.uid, outsider.gid,
       0600,
       Acl({{kAclUserObj, 6, kAclNoId},
            {kAclUser, 6, member.uid},
            {kAclGroupObj, 0, kAclNoId},
            {kAclMask, 6, kAclNoId},
            {kAclOther, 0, kAclNoId}}),
       member, false, 0660, &outsider},
      {"its owner saves a file of a group she is not in", outsider.uid, auditors, 0640, "",
       outsider, false, 0640, &auditor},
  };
  for (const Case& c : cases) {
    const std::string tool = Write("tool", "old");
    ASSERT_EQ(chown(tool.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(chmod(tool.c_str(), c.mode), 0);
    if (!c.acl.empty() &&
        setxattr(tool.c_str(), "system.posix_acl_access", c.acl.data(), c.acl.size(), 0) != 0) {
      std::printf("Not tested: %s: no ACL here: %s\n", c.what, std::strerror(errno));
      unlink(tool.c_str());
      continue;
    }
    const struct stat before = Lstat(tool);
    EXPECT_EQ(AsUser(c.saver, [&] { return SAVEFILE("new", tool) ? 0 : 1; }), 0) << c.what;
    const struct stat after = Lstat(tool);
    EXPECT_EQ(ReadFile(tool), "new") << c.what;
    EXPECT_EQ(!SameFile(after, before), c.replaced) << c.what;
    EXPECT_EQ(after.st_uid, c.owner) << c.what;
    EXPECT_EQ(after.st_gid, c.group) << c.what;
    EXPECT_EQ(after.st_mode & 07777, c.mode_after) << c.what << std::oct << ": " << after.st_mode;
    if (c.reader != nullptr) {
      EXPECT_EQ(AsUser(*c.reader, [&] { return ReadFile(tool) == "new" ? 0 : 1; }), 0) << c.what;
    }
    unlink(tool.c_str());
  }
  EXPECT_EQ(Names(dir_), std::vector<std::string>{});
}

std::optional<std::string> Attribute(const std::string& path, const char* name) {
  char value[4096];
  ssize_t n = getxattr(path.c_str(), name, value, sizeof value);
  if (n < 0) return std::nullopt;
  return std::string(value, static_cast<size_t>(n));
}

int Flags(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  int flags = 0;
  if (fd < 0 || ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) flags = -1;
  if (fd >= 0) close(fd);
  return flags;
}

// chattr +FLAG; false where the file system has no such flag.
bool AddFlag(const std::string& path, int flag) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  int flags = 0;
  bool added = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags |= flag;
  added = added && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  if (fd >= 0) close(fd);
  return added;
}

// The ACL, the extended attributes and the inode flags (chattr +d) come
// through a save, by root and by the file's owner.
TEST_F(SaveFileTest, KeepsTheAclExtendedAttributesAndFlags) {
  REQUIRE_ROOT("a file of another user");
  TestAccounts accounts;
  const Identity owner = accounts.User("owner");
  ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
  const std::string acl = AclWithUser(2005);
  for (const Identity& saver : {Identity{}, owner}) {
    const std::string path = Write("shared.txt", "old");
    ASSERT_EQ(chown(path.c_str(), owner.uid, owner.gid), 0);
    if (setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0 ||
        setxattr(path.c_str(), "user.note", "kept", 4, 0) != 0) {
      GTEST_SKIP() << "the temporary folder's file system takes no ACL or user attribute: "
                   << std::strerror(errno);
    }
    const bool has_flags = AddFlag(path, FS_NODUMP_FL);
    const struct stat before = Lstat(path);

    EXPECT_EQ(AsUser(saver, [&] { return SAVEFILE("new", path) ? 0 : 1; }), 0) << saver.uid;
    EXPECT_EQ(ReadFile(path), "new");
    EXPECT_FALSE(SameFile(Lstat(path), before)) << "written in place, not replaced";
    EXPECT_EQ(Attribute(path, "system.posix_acl_access"), acl) << saver.uid;
    EXPECT_EQ(Attribute(path, "user.note"), "kept") << saver.uid;
    EXPECT_EQ(Lstat(path).st_mode & 07777, before.st_mode & 07777) << saver.uid;
    if (has_flags) {
      EXPECT_NE(Flags(path) & FS_NODUMP_FL, 0) << saver.uid;
    }
    unlink(path.c_str());
  }
}

// The file of a program that runs can't be opened for writing, but it can
// be replaced, as before: the program keeps its old file.
TEST_F(SaveFileTest, ReplacesTheFileOfAProgramThatRuns) {
  const std::string tool = Path("tool");
  std::filesystem::copy_file("/bin/sleep", tool);
  ASSERT_EQ(chmod(tool.c_str(), 0755), 0);
  ChildCommand command;
  command.argv = {tool, "30"};
  const pid_t running = Spawn(command);
  ASSERT_GT(running, 0);
  // Until it runs the file: an open for writing meanwhile would fail the exec.
  const std::string exe = "/proc/" + std::to_string(running) + "/exe";
  for (std::error_code error; std::filesystem::read_symlink(exe, error) != tool;) {
    ASSERT_FALSE(WaitExit(running, 0.001).has_value()) << "the program did not start";
  }
  EXPECT_FALSE(PlainOpenWorks(tool));
  EXPECT_EQ(errno, ETXTBSY);
  EXPECT_TRUE(SAVEFILE("#!/bin/sh\n", tool));
  EXPECT_EQ(ReadFile(tool), "#!/bin/sh\n");
  EXPECT_EQ(Lstat(tool).st_mode & 07777, 0755u);
  Kill(running);
}

// Starts `count` threads at once on `body(i)` and waits for them.
void AllAtOnce(int count, const std::function<void(int)>& body) {
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i) {
    threads.emplace_back([&, i] {
      ++ready;
      while (ready.load() < count) {
      }
      body(i);
    });
  }
  for (std::thread& t : threads) t.join();
}

// Saves of a name that does not exist yet, at once: the file appears only
// complete, and ends as one save's whole text.
TEST_F(SaveFileTest, SavesOfANewFileAtOnceLeaveOneWholeText) {
  constexpr int kSavers = 8;
  constexpr size_t kSize = size_t{2} << 20;
  std::vector<std::string> texts;
  for (int i = 0; i < kSavers; ++i) texts.push_back(Pattern(kSize, static_cast<unsigned>(i)));
  const std::string path = Path("new.txt");
  int mixed = 0, partly_seen = 0;
  for (int round = 0; round < 12; ++round) {
    unlink(path.c_str());
    std::atomic<bool> done{false};
    std::thread watcher([&] {
      while (!done) {
        struct stat info {};
        if (stat(path.c_str(), &info) == 0 && static_cast<size_t>(info.st_size) != kSize) {
          ++partly_seen;
          break;
        }
      }
    });
    std::atomic<int> failed{0};
    AllAtOnce(kSavers, [&](int i) { failed += SAVEFILE(texts[i], path) ? 0 : 1; });
    done = true;
    watcher.join();
    EXPECT_EQ(failed, 0) << "round " << round;
    const std::string saved = ReadFile(path);
    if (std::find(texts.begin(), texts.end(), saved) == texts.end()) ++mixed;
  }
  EXPECT_EQ(mixed, 0) << "rounds that ended with a file equal to none of the texts";
  EXPECT_EQ(partly_seen, 0) << "rounds in which the file was seen before it was complete";
  EXPECT_EQ(Names(dir_), std::vector<std::string>{"new.txt"});
}

// A save of a new file that fails removes only what it made: another
// save's file, made meanwhile, stays.
TEST_F(SaveFileTest, AFailedSaveOfANewFileLeavesAnotherSavesFile) {
  const std::string path = Path("new.txt");
  constexpr rlim_t kLimit = rlim_t{128} << 20;
  pid_t big = StartAndWaitUntilWriting(dir_, "", [&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{kLimit, kLimit};
    setrlimit(RLIMIT_FSIZE, &limit);
    return SAVEFILE(std::string(kLimit + (kLimit >> 2), 'b'), path) ? 1 : 0;
  });
  ASSERT_NE(big, -1) << "the large save ended before it was seen writing";
  EXPECT_TRUE(SAVEFILE("short", path));
  EXPECT_EQ(Reap(big), 0) << "the save past the file size limit did not fail";
  EXPECT_EQ(ReadFile(path), "short");
  EXPECT_EQ(Names(dir_), std::vector<std::string>{"new.txt"});
}

// Where a replace can't be done but a plain write works, the save writes
// the file itself; where the plain write is refused, so is the save.
TEST_F(SaveFileTest, WritesInPlaceWhereOnlyAPlainWriteWorks) {
  REQUIRE_ROOT("files of other users, a bind mount and /proc/sys");
  TestAccounts accounts;
  const Identity saver = accounts.User("saver");
  const Identity nobody = Nobody();
  struct Case {
    const char* what;
    std::function<std::string()> make;  // the name to save to
    std::function<int(const std::function<int()>&)> run;
    std::string written;  // where the text can be read after: the name where empty
    bool in_place;
    const char* not_here = nullptr;  // why the case can't be set up on this machine
  };
  auto as_saver = [&](const std::function<int()>& body) { return AsUser(saver, body); };
  auto in_namespace = [](const std::function<int()>& body) {
    return InChild([&] {
      if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr)) {
        return kNoIdentity;
      }
      return body();
    });
  };
  // In a chroot "/" is no mount point, so no namespace's mounts can be made
  // private, and a bind mount made there would reach the machine's own.
  const bool private_mounts = in_namespace([] { return 0; }) == 0;
  const std::string sticky = MakeFolder("sticky", 01777);
  const std::string others = sticky + "/others.txt";
  auto others_file = [&] {
    std::ofstream(others) << "old";
    EXPECT_EQ(chown(others.c_str(), nobody.uid, nobody.gid), 0);
    EXPECT_EQ(chmod(others.c_str(), 0666), 0);
    return others;
  };
  std::string deep = dir_;
  for (int part = 0; deep.size() + 210 < 4094; ++part) {
    deep += "/" + std::string(200, static_cast<char>('a' + part));
    mkdir(deep.c_str(), 0755);
  }
  deep += "/" + std::string(4094 - deep.size() - 1, 'f');
  std::ofstream(deep) << "old";
  ASSERT_EQ(deep.size(), 4094u);
  std::string stat_interval;
  std::getline(std::ifstream("/proc/sys/vm/stat_interval"), stat_interval);
  const Case cases[] = {
      {"a world-writable file of another user in a sticky folder", others_file, as_saver, "", true},
      {"a file that is a bind mount",
       [&] {
         Write("source.txt", "old");
         return Write("mounted.txt", "old");
       },
       [&](const std::function<int()>& body) {
         return in_namespace([&] {
           if (mount(Path("source.txt").c_str(), Path("mounted.txt").c_str(), nullptr, MS_BIND,
                     nullptr) != 0) {
             return kNoIdentity;
           }
           return body();
         });
       },
       Path("source.txt"), true,
       private_mounts ? nullptr : "no mount namespace can be made private here (a chroot?)"},
      {"/proc/self/comm", [] { return std::string("/proc/self/comm"); }, InChild, "/proc", true},
      {"an entry of /proc/sys", [] { return std::string("/proc/sys/vm/stat_interval"); }, InChild,
       "/proc", true},
      {"a file whose path is 4094 bytes long", [&] { return deep; }, InChild, "", false},
  };
  for (const Case& c : cases) {
    if (c.not_here != nullptr) {
      std::printf("Not tested: %s: %s\n", c.what, c.not_here);
      continue;
    }
    SysctlSetting unprotected("fs/protected_regular", "0");
    const std::string name = c.make();
    const std::string text = name == "/proc/self/comm"              ? "saved-comm"
                             : name == "/proc/sys/vm/stat_interval" ? stat_interval + "\n"
                                                                    : "new text";
    const std::string written = c.written.empty() ? name : c.written;
    const struct stat before = Lstat(written);
    const int status = c.run([&] {
      if (!SAVEFILE(text, name)) return 1;
      // What the process itself sees, for the files of its own.
      return name == "/proc/self/comm" && ReadFile(name) != text + "\n" ? 2 : 0;
    });
    ASSERT_NE(status, kNoIdentity) << c.what << ": cannot set up the case";
    EXPECT_EQ(status, 0) << c.what << (status == 2 ? ": not seen by the process" : "");
    if (written == "/proc") continue;
    EXPECT_EQ(ReadFile(written), "new text") << c.what;
    EXPECT_EQ(SameFile(Lstat(written), before), c.in_place) << c.what;
  }
  EXPECT_EQ(Names(sticky), std::vector<std::string>{"others.txt"});

  // With fs.protected_regular, a plain write opens no file of another user
  // in a sticky folder, and neither does a save.
  others_file();
  SysctlSetting protect("fs/protected_regular", "1");
  ASSERT_TRUE(protect.ok());
  EXPECT_EQ(as_saver([&] { return PlainOpenWorks(others) ? 0 : 1; }), 1);
  EXPECT_EQ(as_saver([&] { return SAVEFILE("refused", others) ? 0 : 1; }), 1);
  EXPECT_EQ(ReadFile(others), "old");

  // Nor, with fs.protected_fifos, such a FIFO (which, opened, would wait for
  // a reader: the alarm ends a save that opens it).
  const std::string fifo = sticky + "/others.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  ASSERT_EQ(chown(fifo.c_str(), nobody.uid, nobody.gid), 0);
  ASSERT_EQ(chmod(fifo.c_str(), 0666), 0);
  SysctlSetting protect_fifos("fs/protected_fifos", "1");
  ASSERT_TRUE(protect_fifos.ok());
  EXPECT_EQ(as_saver([&] { return PlainOpenWorks(fifo) || errno != EACCES ? 0 : 1; }), 1);
  EXPECT_EQ(as_saver([&] {
              alarm(5);
              return SAVEFILE("refused", fifo) ? 0 : 1;
            }),
            1);
}

// A save that a signal ends (SIGKILL during the write, SIGXFSZ at the
// file size limit) leaves the old file, or for a new one nothing.
TEST_F(SaveFileTest, LeavesNothingBehindWhenASignalEndsIt) {
  const std::string old = Pattern(100'000, 4);
  struct Case {
    const char* what;
    bool existing;
    int signal;
  };
  const Case cases[] = {
      {"SIGKILL, existing file", true, SIGKILL},
      {"SIGKILL, new file", false, SIGKILL},
      {"SIGXFSZ, existing file", true, SIGXFSZ},
      {"SIGXFSZ, new file", false, SIGXFSZ},
  };
  const std::string path = Path("keep.txt");
  for (const Case& c : cases) {
    unlink(path.c_str());
    if (c.existing) Write("keep.txt", old);
    int status = 0;
    if (c.signal == SIGKILL) {
      pid_t saver = StartAndWaitUntilWriting(dir_, c.existing ? path : "", [&] {
        return SAVEFILE(std::string(size_t{128} << 20, 'k'), path) ? 0 : 1;
      });
      ASSERT_NE(saver, -1) << c.what << ": the save ended before it was seen writing";
      kill(saver, SIGKILL);
      status = Reap(saver);
    } else {
      status = InChild([&] {
        const rlimit limit{1 << 20, 1 << 20};
        setrlimit(RLIMIT_FSIZE, &limit);
        return SAVEFILE(std::string(2 << 20, 'x'), path) ? 0 : 1;
      });
    }
    EXPECT_EQ(status, 128 + c.signal) << c.what;
    EXPECT_EQ(Names(dir_),
              c.existing ? std::vector<std::string>{"keep.txt"} : std::vector<std::string>{})
        << c.what;
    if (c.existing) {
      EXPECT_EQ(ReadFile(path), old) << c.what;
    }
  }
}

// Makes the system call `nr` fail with `error` in this process from now on
// (only where its argument `arg` has one of `bits`, if given), as a file
// system that lacks what it asks for would. False where the kernel takes
// no such filter.
bool Refuse(long nr, int error, int arg = -1, uint32_t bits = 0) {
  const uint32_t no = SECCOMP_RET_ERRNO | static_cast<uint32_t>(error);
  std::vector<sock_filter> filter = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(nr), 0,
               static_cast<unsigned char>(arg < 0 ? 1 : 3)),
  };
  if (arg >= 0) {
    // The argument's low 32 bits.
    size_t at = offsetof(seccomp_data, args) + 8 * static_cast<size_t>(arg);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    at += 4;
#endif
    filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<uint32_t>(at)));
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, bits, 0, 1));
  }
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, no));
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Where an extended attribute can't be set on the new file, the old one is
// written in place and keeps it.
TEST_F(SaveFileTest, WritesInPlaceWhereAnAttributeCannotBeKept) {
  const std::string path = Write("noted.txt", "old");
  if (setxattr(path.c_str(), "user.note", "kept", 4, 0) != 0) {
    GTEST_SKIP() << "the temporary folder's file system takes no user attribute";
  }
  const struct stat before = Lstat(path);
  constexpr int kNoFilter = 99;
  const int status = InChild([&] {
    if (!Refuse(SYS_fsetxattr, EPERM)) return kNoFilter;
    const int probe = open(path.c_str(), O_RDONLY);
    const bool refused = fsetxattr(probe, "user.probe", "", 0, 0) != 0 && errno == EPERM;
    close(probe);
    if (!refused) return kNoFilter;
    return SAVEFILE("new", path) ? 0 : 1;
  });
  if (status == kNoFilter) GTEST_SKIP() << "no seccomp filter to refuse attributes";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile(path), "new");
  EXPECT_TRUE(SameFile(Lstat(path), before)) << "replaced by a file without the attribute";
  EXPECT_EQ(Attribute(path, "user.note"), "kept");
  EXPECT_EQ(Names(dir_), std::vector<std::string>{"noted.txt"});
}

// Where the file system makes no unnamed file, a hidden one beside the
// old file takes its place: saves still replace whole and leave nothing
// behind when they fail.
TEST_F(SaveFileTest, WithoutUnnamedFilesAHiddenOneTakesTheirPlace) {
  const std::string path = Path("saved.txt");
  const std::string old = Pattern(300'000, 5);
  constexpr int kNoFilter = 99;
  const int status = InChild([&] {
    // O_TMPFILE holds O_DIRECTORY, which other opens have too.
    if (!Refuse(SYS_openat, EOPNOTSUPP, 2, O_TMPFILE & ~O_DIRECTORY)) return kNoFilter;
    const int probe = open(dir_.c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (probe >= 0 || errno != EOPNOTSUPP) return kNoFilter;
    if (!SAVEFILE("new", path) || ReadFile(path) != "new") return 1;
    chmod(path.c_str(), 0640);
    if (!SAVEFILE(old, path) || ReadFile(path) != old) return 2;
    if ((Lstat(path).st_mode & 07777) != 0640) return 3;
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1 << 20, 1 << 20};
    setrlimit(RLIMIT_FSIZE, &limit);
    if (SAVEFILE(std::string(2 << 20, 'n'), path)) return 4;
    if (SAVEFILE(std::string(2 << 20, 'n'), Path("new.txt"))) return 5;
    return 0;
  });
  if (status == kNoFilter) GTEST_SKIP() << "no seccomp filter to take O_TMPFILE away";
  EXPECT_EQ(status, 0) << "1, 2: a save failed; 3: the mode was lost; 4, 5: a save past the limit";
  EXPECT_EQ(ReadFile(path), old);
  EXPECT_EQ(Names(dir_), std::vector<std::string>{"saved.txt"});
}

// A name that leads through /proc's links to open files (standard output,
// here a file; the working folder) reaches a file that is written in place,
// not replaced, also where openat2 is refused (before Linux 5.6, some
// container profiles, emulators) and the links are told apart another way.
TEST_F(SaveFileTest, NamesThroughProcLinksWriteInPlaceWithOrWithoutOpenat2) {
  const std::string out = Write("stdout.txt", "old");
  const std::string here = Write("here.txt", "old");
  constexpr int kNoFilter = 99;
  for (const bool refused : {false, true}) {
    for (const char* name :
         {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1", "/proc/self/cwd/here.txt",
          "/proc/self/root/../proc/self/cwd/here.txt"}) {
      const std::string what = std::string(name) + (refused ? " without openat2" : "");
      const std::string& reached = std::strstr(name, "here") != nullptr ? here : out;
      // Held open, so that no new file takes its inode number.
      const int held = open(reached.c_str(), O_RDONLY | O_CLOEXEC);
      struct stat before {};
      ASSERT_EQ(fstat(held, &before), 0) << reached;
      const int status = InChild([&] {
#if defined(SYS_openat2)
        if (refused && !Refuse(SYS_openat2, ENOSYS)) return kNoFilter;
#else
        if (refused) return kNoFilter;
#endif
        const int fd = open(out.c_str(), O_WRONLY | O_TRUNC);
        if (fd < 0 || dup2(fd, STDOUT_FILENO) != STDOUT_FILENO || chdir(dir_.c_str()) != 0) {
          return 2;
        }
        return SAVEFILE(what, name) ? 0 : 1;
      });
      close(held);
      if (status == kNoFilter) GTEST_SKIP() << "no seccomp filter to take openat2 away";
      EXPECT_EQ(status, 0) << what;
      EXPECT_EQ(ReadFile(reached), what);
      EXPECT_TRUE(SameFile(Lstat(reached), before)) << what << ": replaced by a new file";
    }
  }
  EXPECT_EQ(Names(dir_), (std::vector<std::string>{"here.txt", "stdout.txt"}));
}

// Opening a FIFO waits for its other end; a signal whose handler does not
// restart calls interrupts that wait, and the open is made again.
TEST_F(SaveFileTest, FifoOpenedAgainAfterAnInterruptingSignal) {
  const std::string fifo = Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string text(100'000, 'f');
  struct Case {
    const char* what;
    bool saving;
  };
  for (const Case& c : {Case{"SAVEFILE", true}, Case{"LOADFILE$", false}}) {
    const int status = InChild([&] {
      alarm(20);  // where the save gives up, the other end would wait for ever
      struct sigaction action {};
      action.sa_handler = [](int) {};
      sigaction(SIGUSR1, &action, nullptr);  // no SA_RESTART
      const pthread_t caller = pthread_self();
      std::string received;
      std::thread other_end([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pthread_kill(caller, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (c.saving) {
          received = ReadFile(fifo);
        } else {
          std::ofstream(fifo, std::ios::binary) << text;
        }
      });
      bool ok = c.saving ? SAVEFILE(text, fifo) : LOADFILE$(fifo) == text + "\n";
      other_end.join();
      return ok && (!c.saving || received == text) ? 0 : 1;
    });
    EXPECT_EQ(status, 0) << c.what;
  }
}

// Eight saves of an existing file at once leave one whole text.
TEST_F(SaveFileTest, SavesOfAnExistingFileAtOnceLeaveOneWholeText) {
  constexpr int kSavers = 8;
  std::vector<std::string> texts;
  for (int i = 0; i < kSavers; ++i) {
    texts.push_back(Pattern(size_t{1} << 20, static_cast<unsigned>(i + 10)));
  }
  const std::string path = Write("shared.txt", "old");
  for (int round = 0; round < 10; ++round) {
    std::atomic<int> failed{0};
    AllAtOnce(kSavers, [&](int i) { failed += SAVEFILE(texts[i], path) ? 0 : 1; });
    EXPECT_EQ(failed, 0) << "round " << round;
    EXPECT_NE(std::find(texts.begin(), texts.end(), ReadFile(path)), texts.end()) << round;
  }
  EXPECT_EQ(Names(dir_), std::vector<std::string>{"shared.txt"});
}

// Saves and loads under a signal every 2 ms whose handler does not restart
// calls.
TEST_F(SaveFileTest, SavesUnderASignalEveryTwoMilliseconds) {
  const std::string path = Path("busy.txt");
  const int status = InChild([&] {
    struct sigaction action {};
    action.sa_handler = [](int) {};
    sigaction(SIGALRM, &action, nullptr);
    const itimerval every{{0, 2000}, {0, 2000}};
    setitimer(ITIMER_REAL, &every, nullptr);
    for (int i = 0; i < 100; ++i) {
      const std::string text = Pattern(size_t{1} << 20, static_cast<unsigned>(i));
      if (!SAVEFILE(text, path)) return 1;
      if (LOADFILE$(path) != text + "\n") return 2;
    }
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Names(dir_), std::vector<std::string>{"busy.txt"});
}

// Takes `flag` (chattr) off `path` again however the test ends.
struct FlagTakenOff {
  std::string path;
  int flag;
  ~FlagTakenOff() {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags &= ~flag;
      ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    if (fd >= 0) close(fd);
  }
};

// A folder whose entries can't be removed or renamed (chattr +a) or changed
// at all (+i): a file in it is written in place, and no hidden name is made
// there that could never be removed again, with unnamed files and without.
// A new file in an append-only folder is made (complete, where unnamed files
// are made).
TEST_F(SaveFileTest, WritesInPlaceInAFolderWhoseEntriesStay) {
  REQUIRE_ROOT("chattr +a and +i");
  constexpr int kNoFilter = 99;
  for (const int flag : {FS_APPEND_FL, FS_IMMUTABLE_FL}) {
    for (const bool unnamed : {true, false}) {
      const std::string what = std::string(flag == FS_APPEND_FL ? "append-only" : "immutable") +
                               (unnamed ? "" : ", without unnamed files");
      const std::string folder = MakeFolder("fixed", 0755);
      const std::string log = folder + "/log.txt", added = folder + "/added.txt";
      std::ofstream(log) << "old";
      const struct stat before = Lstat(log);
      if (!AddFlag(folder, flag)) {
        RemoveTree(folder);
        GTEST_SKIP() << "the temporary folder's file system takes no chattr +a or +i";
      }
      const int status = [&] {
        FlagTakenOff fixed{folder, flag};
        return InChild([&] {
          if (!unnamed && !Refuse(SYS_openat, EOPNOTSUPP, 2, O_TMPFILE & ~O_DIRECTORY)) {
            return kNoFilter;
          }
          if (!SAVEFILE("new", log)) return 1;
          if (flag == FS_APPEND_FL && !SAVEFILE("added", added)) return 2;
          return 0;
        });
      }();
      if (status == kNoFilter) {
        RemoveTree(folder);
        continue;
      }
      EXPECT_EQ(status, 0) << what << ": 1, the file's save failed; 2, the new file's";
      EXPECT_EQ(ReadFile(log), "new") << what;
      EXPECT_TRUE(SameFile(Lstat(log), before)) << what << ": replaced";
      const std::vector<std::string> names = flag == FS_APPEND_FL
                                                 ? std::vector<std::string>{"added.txt", "log.txt"}
                                                 : std::vector<std::string>{"log.txt"};
      EXPECT_EQ(Names(folder), names) << what;
      if (flag == FS_APPEND_FL) {
        EXPECT_EQ(ReadFile(added), "added") << what;
      }
      RemoveTree(folder);
    }
  }
}

// A file with more than one name stays one file: a save through either name
// writes into it, and the other name reads the new text.
TEST_F(SaveFileTest, WritesAFileWithMoreThanOneNameInPlace) {
  const std::string first = Write("first.txt", "old");
  ASSERT_EQ(mkdir(Path("sub").c_str(), 0755), 0);
  const std::string second = Path("sub/second.txt");
  ASSERT_EQ(link(first.c_str(), second.c_str()), 0);
  const struct stat before = Lstat(first);
  for (const std::string& name : {first, second}) {
    EXPECT_TRUE(SAVEFILE("through " + name, name));
    EXPECT_EQ(ReadFile(first), "through " + name);
    EXPECT_EQ(ReadFile(second), "through " + name);
    EXPECT_TRUE(SameFile(Lstat(first), before)) << name;
    EXPECT_EQ(Lstat(first).st_nlink, 2u) << name;
  }
  EXPECT_EQ(Names(dir_), (std::vector<std::string>{"first.txt", "sub"}));
}

// Whether the process `pid` holds a descriptor of `path`.
bool Holds(pid_t pid, const std::string& path) {
  std::error_code ignored;
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(fds, ignored)) {
    if (std::filesystem::read_symlink(entry.path(), ignored) == path) return true;
  }
  return false;
}

// Whether the process `pid` is stopped at the system call `nr` (as strace
// holds it on its way in).
bool StoppedAt(pid_t pid, long nr) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  long at = -1;
  return static_cast<bool>(in >> at) && at == nr;
}

// Whether the process `pid` has `path` open for writing.
bool HoldsForWriting(pid_t pid, const std::string& path) {
  std::error_code ignored;
  const std::string proc = "/proc/" + std::to_string(pid);
  for (const auto& entry : std::filesystem::directory_iterator(proc + "/fd", ignored)) {
    if (std::filesystem::read_symlink(entry.path(), ignored) != path) continue;
    std::ifstream info(proc + "/fdinfo/" + entry.path().filename().string());
    for (std::string field; info >> field;) {
      int flags = 0;
      if (field == "flags:" && info >> std::oct >> flags && (flags & O_ACCMODE) == O_WRONLY) {
        return true;
      }
    }
  }
  return false;
}

// The lines of a file.
std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A name that another program removes while the save looks at it (strace
// holds the save after its first look at the name, on its way into the open
// of the file for writing, or just after it) does not come back as an empty
// file, nor is the text written into the removed file: where the save then
// fails (here at the file size limit) there is no file, and where it works,
// only the whole text.
TEST_F(SaveFileTest, ANameRemovedWhileASaveLooksAtItComesBackOnlyComplete) {
  const std::string path = Path("removed.txt"), logs = MakeTempDir(), log = logs + "/openat";
  const std::string text(2000, 'n');
  auto save = [&](bool fails) {
    return [&, fails] {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{1000, 1000};
      if (fails) setrlimit(RLIMIT_FSIZE, &limit);
      return SAVEFILE(text, path) ? 0 : 1;
    };
  };
  // Which of the save's openat calls opens the file for writing.
  Write("removed.txt", "old");
  pid_t tracer = -1;
  const pid_t logged = StartTraced({"-o", log, "-e", "trace=openat"}, save(false), tracer);
  if (logged < 0) GTEST_SKIP() << "strace can't trace a child here";
  Reap(logged);
  WaitExit(tracer, 10);
  std::vector<std::string> opens = Lines(log);
  RemoveTree(logs);
  const auto for_writing = std::find_if(opens.begin(), opens.end(), [](const std::string& call) {
    return call.find("O_WRONLY") != std::string::npos;
  });
  const std::string nth = std::to_string(for_writing - opens.begin() + 1);
  struct Hold {
    const char* where;
    std::string inject;
    std::function<bool(pid_t)> held;
  };
  const Hold holds[] = {
      {"after its first look", "inject=openat2:delay_exit=1000000:when=1",
       [&](pid_t saver) { return Holds(saver, path); }},
      {"on its way into the open for writing", "inject=openat:delay_enter=1000000:when=" + nth,
       [](pid_t saver) { return StoppedAt(saver, SYS_openat); }},
      {"just after the open for writing", "inject=openat:delay_exit=1000000:when=" + nth,
       [&](pid_t saver) { return HoldsForWriting(saver, path); }},
  };
  for (const Hold& hold : holds) {
    if (hold.inject.find("openat:") != std::string::npos && for_writing == opens.end()) {
      std::printf("Not tested: %s: no openat for writing seen\n", hold.where);
      continue;
    }
    for (const bool fails : {true, false}) {
      const std::string what = std::string(hold.where) + (fails ? ", failing" : "");
      Write("removed.txt", "old");
      const pid_t saver = StartTraced({"-o", "/dev/null", "-e", hold.inject}, save(fails), tracer);
      ASSERT_GT(saver, 0) << what;
      while (!hold.held(saver) && !WaitExit(saver, 0.001).has_value()) {
      }
      const bool seen = hold.held(saver);
      unlink(path.c_str());
      const int status = Reap(saver);
      WaitExit(tracer, 10);
      if (!seen) {
        std::printf("Not tested: %s: strace did not hold the save there\n", what.c_str());
        continue;
      }
      EXPECT_EQ(status, fails ? 1 : 0) << what;
      if (fails) {
        EXPECT_EQ(Names(dir_), std::vector<std::string>{}) << what << ": an empty file appeared";
      } else {
        EXPECT_EQ(ReadFile(path), text) << what;
        EXPECT_EQ(Names(dir_), std::vector<std::string>{"removed.txt"}) << what;
      }
      unlink(path.c_str());
    }
  }
}

// A process killed during a save leaves a hidden name only where it is
// killed between the two system calls that name the new file and put it in
// the old one's place: every step that can fail comes before them.
TEST_F(SaveFileTest, NothingButTheRenameFollowsTheLinkOfTheNewFile) {
  const std::string path = Write("kept.txt", "old");
  const std::string trace = Path("trace");
  pid_t tracer = -1;
  const pid_t saver = StartTraced(
      {"-o", trace}, [&] { return SAVEFILE("new", path) ? 0 : 1; }, tracer);
  if (saver < 0) GTEST_SKIP() << "strace can't trace a child here";
  EXPECT_EQ(Reap(saver), 0);
  WaitExit(tracer, 10);
  std::ifstream in(trace);
  std::vector<std::string> calls;
  for (std::string line; std::getline(in, line);) calls.push_back(line);
  const auto link = std::find_if(calls.begin(), calls.end(), [](const std::string& call) {
    return call.rfind("linkat(", 0) == 0 && call.find("/proc/self/fd/") != std::string::npos;
  });
  if (link == calls.end()) GTEST_SKIP() << "no unnamed file was linked here";
  // Memory calls touch no file; under qemu-user strace also sees the
  // emulator's own, made as it translates the code after the link.
  const auto next = std::find_if(link + 1, calls.end(), [](const std::string& call) {
    const std::string name = call.substr(0, call.find('('));
    return name != "brk" && name != "mmap" && name != "mmap2" && name != "munmap" &&
           name != "mprotect" && name != "madvise" && name != "mremap";
  });
  ASSERT_NE(next, calls.end());
  EXPECT_EQ(next->rfind("rename", 0), 0u) << *link << "\nis followed by\n" << *next;
  EXPECT_EQ(ReadFile(path), "new");
}

// A link on the way that is changed while the save writes its text (strace
// holds the save after that write) sends the new file where the name leads
// once it is complete, as a plain write opened then would: the file that
// the name led to at first keeps its text.
TEST_F(SaveFileTest, ANameThatLeadsElsewhereMeanwhileIsSavedWhereItLeadsNow) {
  ASSERT_EQ(mkdir(Path("a").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(Path("b").c_str(), 0755), 0);
  const std::string first = Write("a/file.txt", "a's old"), second = Write("b/file.txt", "b's old");
  ASSERT_EQ(symlink("a", Path("current").c_str()), 0);
  pid_t tracer = -1;
  const pid_t saver = StartTraced(
      {"-o", "/dev/null", "-e", "trace=write", "-e", "inject=write:delay_exit=1000000:when=1"},
      [&] { return SAVEFILE("new", Path("current/file.txt")) ? 0 : 1; }, tracer);
  if (saver < 0) GTEST_SKIP() << "strace can't trace a child here";
  while (!IsWritingUnder(saver, Path("a"), first) && !WaitExit(saver, 0.001).has_value()) {
  }
  ASSERT_EQ(symlink("b", Path("next").c_str()), 0);
  ASSERT_EQ(rename(Path("next").c_str(), Path("current").c_str()), 0);
  EXPECT_EQ(Reap(saver), 0);
  WaitExit(tracer, 10);
  EXPECT_EQ(ReadFile(first), "a's old");
  EXPECT_EQ(ReadFile(second), "new");
  EXPECT_EQ(Names(Path("a")), std::vector<std::string>{"file.txt"});
  EXPECT_EQ(Names(Path("b")), std::vector<std::string>{"file.txt"});
}

// The hidden names beside `path` that a save makes for its new file, with
// their sizes.
std::vector<std::pair<std::string, off_t>> HiddenNamesBeside(const std::string& path) {
  const std::string folder = path.substr(0, path.rfind('/'));
  const std::string prefix = "." + path.substr(path.rfind('/') + 1) + ".";
  std::vector<std::pair<std::string, off_t>> hidden;
  for (const std::string& name : Names(folder)) {
    if (name.rfind(prefix, 0) == 0) hidden.emplace_back(name, Lstat(folder + "/" + name).st_size);
  }
  return hidden;
}

// A name that becomes a folder while the save is held on its way into the
// rename (strace's delay; the new file's hidden name shows that it is
// there) is not saved into the old file, which that name no longer leads
// to, whether or not another name keeps it: the save looks again and fails,
// as a plain write onto a folder would, and removes its new file.
TEST_F(SaveFileTest, ANameThatBecomesAFolderBeforeTheRenameIsNotSavedInto) {
  const std::string path = Path("turned.txt"), kept = Path("kept.txt");
  const std::string text(5000, 't');
  for (const bool kept_elsewhere : {false, true}) {
    const std::string what = kept_elsewhere ? "the old file kept under another name" : "removed";
    Write("turned.txt", "old");
    pid_t tracer = -1;
    const pid_t saver = StartTraced(
        {"-o", "/dev/null", "-e", "inject=rename,renameat,renameat2:delay_enter=1000000"},
        [&] { return SAVEFILE(text, path) ? 0 : 1; }, tracer);
    if (saver < 0) GTEST_SKIP() << "strace can't trace a child here";
    bool seen = false;
    while (!seen && !WaitExit(saver, 0.001).has_value()) {
      const auto hidden = HiddenNamesBeside(path);
      seen = hidden.size() == 1 && static_cast<size_t>(hidden[0].second) == text.size();
    }
    if (seen) {
      if (kept_elsewhere) {
        ASSERT_EQ(link(path.c_str(), kept.c_str()), 0);
      }
      ASSERT_EQ(unlink(path.c_str()), 0);
      ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    }
    const int status = Reap(saver);
    WaitExit(tracer, 10);
    if (!seen) GTEST_SKIP() << "the save was not seen between its new file's name and the rename";
    EXPECT_EQ(status, 1) << what << ": the save said it saved, though its name leads to a folder";
    EXPECT_TRUE(S_ISDIR(Lstat(path).st_mode)) << what;
    if (kept_elsewhere) {
      EXPECT_EQ(ReadFile(kept), "old") << what;
      unlink(kept.c_str());
    }
    EXPECT_EQ(Names(dir_), std::vector<std::string>{"turned.txt"}) << what;
    rmdir(path.c_str());
  }
}

// A file written in place whose names are all removed while the save is
// held after taking the room for the text (strace's delay; the file's
// blocks show when) took the text where no name leads: the save says so.
TEST_F(SaveFileTest, AFileWrittenInPlaceWhoseNamesWentMeanwhileIsNoSave) {
  const std::string first = Write("first.txt", "old"), second = Path("second.txt");
  ASSERT_EQ(link(first.c_str(), second.c_str()), 0);
  const int held = open(first.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  const std::string text(100'000, 'w');
  pid_t tracer = -1;
  const pid_t saver = StartTraced(
      {"-o", "/dev/null", "-e", "inject=fallocate:delay_exit=1000000"},
      [&] { return SAVEFILE(text, first) ? 0 : 1; }, tracer);
  if (saver < 0) {
    close(held);
    GTEST_SKIP() << "strace can't trace a child here";
  }
  struct stat info {};
  bool seen = false;
  while (!seen && !WaitExit(saver, 0.001).has_value()) {
    seen = fstat(held, &info) == 0 && info.st_blocks * 512 >= static_cast<blkcnt_t>(text.size());
  }
  if (seen) {
    ASSERT_EQ(unlink(first.c_str()), 0);
    ASSERT_EQ(unlink(second.c_str()), 0);
  }
  const int status = Reap(saver);
  WaitExit(tracer, 10);
  close(held);
  if (!seen) GTEST_SKIP() << "no room was seen taken (no fallocate here?) before the write";
  EXPECT_EQ(status, 1) << "the save said it saved into a file that no name leads to";
  EXPECT_EQ(Names(dir_), std::vector<std::string>{});
}

// A full disk, a quota or a failing disk met while the new file is given
// the old one's owner or attributes (strace's fault injection) fails the
// save, as it would fail a plain write: the old file stays as it was, not
// written in place. Where the attribute is refused (EPERM) the file is
// written in place and keeps it.
TEST_F(SaveFileTest, ADiskFaultWhileKeepingAttributesFailsTheSave) {
  struct Case {
    const char* call;
    const char* error;
    bool other_owner;  // the file is nobody's, so that the new file is given its owner
    bool saved_in_place;
  };
  const Case cases[] = {
      {"fsetxattr", "ENOSPC", false, false},
      {"fsetxattr", "EDQUOT", false, false},
      {"fsetxattr", "EIO", false, false},
      {"fsetxattr", "EPERM", false, true},
      // A 32-bit x86 process calls fchown32; "?" lets strace take a name
      // that one of the process's kinds lacks.
      {"fchown,?fchown32", "ENOSPC", true, false},
      {"fchown,?fchown32", "EDQUOT", true, false},
      {"fchown,?fchown32", "EIO", true, false},
  };
  const Identity nobody = Nobody();
  for (const Case& c : cases) {
    const std::string what = std::string(c.call) + " failing with " + c.error;
    if (c.other_owner && geteuid() != 0) {
      std::printf("Not tested: %s: needs root, for a file of another user\n", what.c_str());
      continue;
    }
    const std::string path = Write("kept.txt", "old");
    if (setxattr(path.c_str(), "user.note", "kept", 4, 0) != 0) {
      GTEST_SKIP() << "the temporary folder's file system takes no user attribute";
    }
    if (c.other_owner) {
      ASSERT_EQ(chown(path.c_str(), nobody.uid, nobody.gid), 0);
    }
    const struct stat before = Lstat(path);
    pid_t tracer = -1;
    const std::string inject = std::string("inject=") + c.call + ":error=" + c.error;
    const pid_t saver = StartTraced(
        {"-o", "/dev/null", "-e", inject}, [&] { return SAVEFILE("new", path) ? 0 : 1; }, tracer);
    if (saver < 0) GTEST_SKIP() << "strace can't trace a child here";
    EXPECT_EQ(Reap(saver), c.saved_in_place ? 0 : 1) << what;
    WaitExit(tracer, 10);
    EXPECT_EQ(ReadFile(path), c.saved_in_place ? "new" : "old") << what;
    EXPECT_TRUE(SameFile(Lstat(path), before)) << what << ": replaced";
    EXPECT_EQ(Attribute(path, "user.note"), "kept") << what;
    EXPECT_EQ(Names(dir_), std::vector<std::string>{"kept.txt"}) << what;
    unlink(path.c_str());
  }
}

// Fills the file system that holds `folder` with a file of its own there,
// until a write fails for want of room.
bool FillUp(const std::string& folder) {
  const int fd = open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const std::string block(4096, 'x');
  while (write(fd, block.data(), block.size()) > 0) {
  }
  const bool full = errno == ENOSPC;
  close(fd);
  return full;
}

// A file with two names, and another user's file (whose owner a new file
// can't be given), are written in place. On a full disk (a small tmpfs in a
// mount namespace of its own) the save of a longer text fails, and the old
// text stays whole: the room is reserved before the old text is written
// over, by the file system (fallocate) or, where that is refused, by
// writing the part past the old end first. A shorter text needs no room: it
// is saved, and the file cut to its length.
TEST_F(SaveFileTest, AWriteInPlaceOnAFullDiskKeepsTheOldText) {
  REQUIRE_ROOT("a tmpfs mounted in a mount namespace, and another user");
  constexpr int kNoMount = 98, kNoFilter = 99;
  TestAccounts accounts;
  const Identity root{}, nobody = Nobody(), saver = accounts.User("full");
  const std::string disk = MakeFolder("disk", 0755);
  const std::string old = Pattern(60'000, 7), longer = Pattern(100'000, 8);
  struct Case {
    const char* what;
    bool two_names;  // else nobody's, saved by another user
    const Identity& saver;
  };
  const Case cases[] = {{"a file with two names", true, root},
                        {"another user's file", false, saver}};
  for (const Case& c : cases) {
    for (const bool reserved : {true, false}) {
      const std::string what =
          std::string(c.what) + (reserved ? ", room reserved" : ", without fallocate");
      const int status = InChild([&] {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m,mode=0777") != 0) {
          return kNoMount;
        }
        const std::string first = disk + "/first.txt", second = disk + "/second.txt";
        std::ofstream(first, std::ios::binary) << old;
        const bool made = c.two_names ? link(first.c_str(), second.c_str()) == 0
                                      : chown(first.c_str(), nobody.uid, nobody.gid) == 0 &&
                                            chmod(first.c_str(), 0666) == 0;
        if (!made || !FillUp(disk)) return 3;
        const int saved = AsUser(c.saver, [&] {
          if (!reserved && !Refuse(SYS_fallocate, EOPNOTSUPP)) return kNoFilter;
          if (SAVEFILE(longer, c.two_names ? second : first)) return 1;
          if (ReadFile(first) != old) return 2;
          const std::string shorter = old.substr(0, 1000);
          if (!SAVEFILE(shorter, c.two_names ? second : first) || ReadFile(first) != shorter) {
            return 4;
          }
          return 0;
        });
        std::vector<std::string> names{"filler", "first.txt"};
        if (c.two_names) names.push_back("second.txt");
        return saved != 0 || Names(disk) == names ? saved : 5;
      });
      if (status == kNoMount) GTEST_SKIP() << "no tmpfs can be mounted in a mount namespace here";
      if (status == kNoFilter) {
        std::printf("Not tested: %s: no seccomp filter to refuse fallocate\n", what.c_str());
        continue;
      }
      EXPECT_EQ(status, 0) << what << ": 1, the longer text was saved on a full disk; 2, the "
                           << "old text was damaged; 3, no full disk; 4, the shorter text was "
                           << "not saved; 5, something was left behind";
    }
  }
}

// Saves of different names from several threads at once: each name ends
// with its own saver's last whole text, round after round.
TEST_F(SaveFileTest, SavesOfDifferentNamesAtOnceEachKeepTheirOwnText) {
  constexpr int kSavers = 8, kRounds = 20;
  std::atomic<int> wrong{0};
  AllAtOnce(kSavers, [&](int i) {
    const std::string path = Path("own" + std::to_string(i) + ".txt");
    for (int round = 0; round < kRounds; ++round) {
      const std::string text =
          Pattern(size_t{64} << 10, static_cast<unsigned>(i * kRounds + round));
      // LOADFILE$ ends the last line where the text does not.
      const std::string loaded = text.back() == '\n' ? text : text + "\n";
      if (!SAVEFILE(text, path) || LOADFILE$(path) != loaded) ++wrong;
    }
  });
  EXPECT_EQ(wrong, 0) << "saves that failed or left another text";
  std::vector<std::string> names;
  for (int i = 0; i < kSavers; ++i) names.push_back("own" + std::to_string(i) + ".txt");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(Names(dir_), names);
}

}  // namespace
