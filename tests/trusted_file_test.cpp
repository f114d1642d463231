// OpenTrusted, tried as another user would get in: files and folders given
// to users and groups that the test makes, ACL entries set with setfacl,
// links on the way, and a caller whose own group has another user in it.

#include "trusted_file.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "support/as_user.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using multab_trust::Links;
using multab_trust::OpenTrusted;

// The refusal for `path`, or "taken".
std::string Judged(const std::string& path, Links links = Links::kRefuse) {
  multab_trust::TrustedFile opened = OpenTrusted(path, links);
  if (opened.fd < 0) return opened.refusal;
  close(opened.fd);
  return "taken";
}

// Runs `program` with `arguments`; false where it can't be run or fails.
bool RunTool(const std::string& program, const std::vector<std::string>& arguments) {
  ChildCommand command;
  command.argv = {program};
  command.argv.insert(command.argv.end(), arguments.begin(), arguments.end());
  pid_t pid = Spawn(command);
  std::optional<int> status = pid > 0 ? WaitExit(pid, 30) : std::nullopt;
  return status && *status == 0;
}

// Lists the user `who` as a member of group `gid`.
void AddToGroup(const Identity& who, gid_t gid) {
  const passwd* user = getpwuid(who.uid);
  ASSERT_NE(user, nullptr);
  ASSERT_TRUE(RunTool("usermod", {"-a", "-G", std::to_string(gid), user->pw_name}));
}

class TrustedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Folders that others may write lie in a sticky one, such as /tmp,
    // which itself passes.
    dir_ = MakeTempDir();
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  }
  void TearDown() override { RemoveTree(dir_); }

  // A folder `name` under the test's own, holding a regular file "file".
  std::string Folder(const std::string& name) {
    const std::string folder = dir_ + "/" + name;
    EXPECT_EQ(mkdir(folder.c_str(), 0755), 0);
    std::ofstream(folder + "/file") << "content";
    EXPECT_EQ(chmod((folder + "/file").c_str(), 0644), 0);
    return folder;
  }

  std::string dir_;
};

// Each way another user could have put the file there or change it, one
// at a time, beside the ways that leave it to the user and root.
TEST_F(TrustedFileTest, RefusesWhatAnotherUserCouldWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to make users and give them files";
  if (access("/usr/bin/setfacl", X_OK) != 0) GTEST_SKIP() << "setfacl is not installed (acl)";
  TestAccounts accounts;
  const Identity other = accounts.User("other");
  const gid_t shared = accounts.Group("shared");
  AddToGroup(accounts.User("member"), shared);
  const gid_t alone = accounts.Group("alone");
  ASSERT_FALSE(HasFailure());
  const std::string uid = std::to_string(other.uid);
  struct Case {
    const char* what;
    std::function<void(const std::string& folder)> change;
    std::string refusal;  // with the folder's path in place of @, or "taken"
  };
  const Case cases[] = {
      {"the user's own", [](const std::string&) {}, "taken"},
      {"a folder of another user's",
       [&](const std::string& f) { ASSERT_EQ(chown(f.c_str(), other.uid, other.gid), 0); },
       "the folder @ belongs to another user (uid " + uid + ")"},
      {"a file of another user's",
       [&](const std::string& f) { ASSERT_EQ(chown((f + "/file").c_str(), other.uid, 0), 0); },
       "it belongs to another user (uid " + uid + ")"},
      {"a folder that everyone may write", [](const std::string& f) { chmod(f.c_str(), 0777); },
       "the folder @ can be written by every user"},
      {"a sticky folder that everyone may write",
       [](const std::string& f) { chmod(f.c_str(), 01777); }, "taken"},
      {"a folder of a group with another user in it",
       [&](const std::string& f) {
         ASSERT_EQ(chown(f.c_str(), 0, shared), 0);
         chmod(f.c_str(), 0775);
       },
       "the folder @ can be written by other users of group " + std::to_string(shared)},
      {"a folder of a group with no one in it",
       [&](const std::string& f) {
         ASSERT_EQ(chown(f.c_str(), 0, alone), 0);
         chmod(f.c_str(), 0775);
       },
       "taken"},
      {"an ACL entry that lets another user write the folder",
       [&](const std::string& f) {
         ASSERT_TRUE(RunTool("setfacl", {"-m", "u:" + uid + ":rwx", f}));
       },
       "the folder @ can be written by user " + uid + " (an ACL entry)"},
      {"an ACL entry that lets another user write the file",
       [&](const std::string& f) {
         ASSERT_TRUE(RunTool("setfacl", {"-m", "u:" + uid + ":rw", f + "/file"}));
       },
       "it can be written by user " + uid + " (an ACL entry)"},
      {"an ACL entry that lets a shared group write the folder",
       [&](const std::string& f) {
         ASSERT_TRUE(RunTool("setfacl", {"-m", "g:" + std::to_string(shared) + ":rwx", f}));
       },
       "the folder @ can be written by other users of group " + std::to_string(shared) +
           " (an ACL entry)"},
      {"an ACL entry for another user that the mask takes write from",
       [&](const std::string& f) {
         ASSERT_TRUE(RunTool("setfacl", {"-m", "u:" + uid + ":rwx,m::rx", f}));
       },
       "taken"},
      {"an ACL entry that lets only root write",
       [&](const std::string& f) {
         ASSERT_TRUE(RunTool("setfacl", {"-m", "u:0:rwx", f}));
       },
       "taken"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = Folder("case" + std::to_string(n++));
    c.change(folder);
    std::string expected = c.refusal;
    if (size_t at = expected.find('@'); at != std::string::npos) expected.replace(at, 1, folder);
    EXPECT_EQ(Judged(folder + "/file"), expected);
  }
}

// The caller's own group counts like any other: where another user shares
// it, what it may write is refused; where no one else is in it, taken.
TEST_F(TrustedFileTest, TheCallersOwnGroupCountsWhereOthersShareIt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to make users";
  TestAccounts accounts;
  const Identity caller = accounts.User("caller");
  AddToGroup(accounts.User("sharer"), caller.gid);
  const Identity lone = accounts.User("lone");
  ASSERT_FALSE(HasFailure());
  for (const Identity& who : {caller, lone}) {
    const std::string folder = Folder("of" + std::to_string(who.uid));
    ASSERT_EQ(chown(folder.c_str(), who.uid, who.gid), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0775), 0);
    const bool shared = who.uid == caller.uid;
    int status = AsUser(who, [&] {
      std::string judged = Judged(folder + "/file");
      std::string expected = shared ? "the folder " + folder +
                                          " can be written by other users of group " +
                                          std::to_string(who.gid)
                                    : "taken";
      return judged == expected ? 0 : 1;
    });
    EXPECT_EQ(status, 0) << (shared ? "a group that another user shares" : "a group of one");
  }
}

// Links: refused where asked, wherever they are on the way; followed, each
// step of what they lead to is judged, and a link of another user's in a
// sticky folder is refused.
TEST_F(TrustedFileTest, LinksAreRefusedOrWalked) {
  const std::string good = Folder("good");
  const std::string open_folder = Folder("open");
  ASSERT_EQ(chmod(open_folder.c_str(), 0777), 0);
  fs::create_symlink(good + "/file", dir_ + "/good/link");
  fs::create_symlink(good, dir_ + "/linked-folder");
  fs::create_symlink("file", dir_ + "/good/relative-link");
  fs::create_symlink(open_folder + "/file", dir_ + "/good/to-open");
  EXPECT_EQ(Judged(good + "/file"), "taken");
  EXPECT_EQ(Judged(good + "/link"), good + "/link is a symbolic link");
  EXPECT_EQ(Judged(dir_ + "/linked-folder/file"), dir_ + "/linked-folder is a symbolic link");
  EXPECT_EQ(Judged(good + "/link", Links::kFollow), "taken");
  EXPECT_EQ(Judged(good + "/relative-link", Links::kFollow), "taken");
  EXPECT_EQ(Judged(dir_ + "/linked-folder/file", Links::kFollow), "taken");
  EXPECT_EQ(Judged(good + "/to-open", Links::kFollow),
            "the folder " + open_folder + " can be written by every user");
  EXPECT_EQ(Judged(good + "/none"), "No such file or directory");
  EXPECT_EQ(Judged(good), "it is not a regular file");
  EXPECT_EQ(Judged("/dev/null"), "it is not a regular file");
  if (geteuid() == 0) {
    const std::string sticky = Folder("sticky");
    ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
    fs::create_symlink(good + "/file", sticky + "/theirs");
    ASSERT_EQ(lchown((sticky + "/theirs").c_str(), 65534, 65534), 0);
    EXPECT_EQ(Judged(sticky + "/theirs", Links::kFollow),
              sticky + "/theirs belongs to another user (uid 65534)");
  }
}

}  // namespace
