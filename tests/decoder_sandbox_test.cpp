// The decoder's confinement as a picture that takes the decoder over would
// meet it: who the decoder runs as and what it holds, the memory calls its
// filter refuses, its limit of address space with and without /proc, its
// personality, and the version its reply says. A build of the decoder that
// answers what it sees (support/sandbox_probe.cpp) looks from inside, the
// decoder's /proc/PID/status from outside.

#include <SDL.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/personality.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "decode_picture.h"
#include "decoder/decoder.h"
#include "decoder/rights.h"
#include "picture_reply.h"
#include "support/process.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string kRefused =
    "the decoder was ended for a system call that its sandbox does not allow";

// What the probing decoder answers to `action`: its error text, or "a
// surface".
std::string Probe(const std::string& action) {
  SDL_Surface* image =
      multab_media::DecodePictureWith(MULTAB_PROBING_DECODER, "probe " + action, "picture.gif");
  if (image == nullptr) return SDL_GetError();
  SDL_FreeSurface(image);
  return "a surface";
}

// What `call` returns in a child of the test, for identities, namespaces
// and personalities that must not touch the test process.
std::string InChild(const std::function<std::string()>& call) {
  int report[2];
  if (pipe(report) != 0) return "no pipe";
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    std::string said = call();
    bool whole = write(report[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
    _exit(whole ? 0 : 1);
  }
  close(report[1]);
  std::string said = ReadPipe(report[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return said;
}

// The fields of /proc/PID/status, each value with its tabs as spaces.
std::map<std::string, std::string> StatusOf(pid_t pid) {
  std::map<std::string, std::string> fields;
  std::istringstream lines(ReadFile("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(lines, line);) {
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    for (char& c : value) c = c == '\t' ? ' ' : c;
    value.erase(0, value.find_first_not_of(' '));
    fields[line.substr(0, colon)] = value;
  }
  return fields;
}

// The probe's answer to "rights", "Name value Name value ...", by name.
std::map<std::string, std::string> RightsOf(const std::string& said) {
  std::map<std::string, std::string> fields;
  std::istringstream words(said);
  for (std::string name, value; words >> name >> value;) fields[name] = value;
  return fields;
}

// The processes that decode for this one: its servers' children.
std::vector<pid_t> PictureChildren() {
  std::vector<pid_t> children;
  for (pid_t server : ChildrenOf(getpid())) {
    for (pid_t child : ChildrenOf(server)) children.push_back(child);
  }
  return children;
}

const std::string kNoCapability = "0000000000000000";

std::string Ids(unsigned id) {
  std::string one = std::to_string(id);
  return one + " " + one + " " + one + " " + one;
}

// A root caller's decoder, seen from outside while it runs in its sandbox:
// nobody, in no supplementary group, with no capability in any set, no
// gaining of privileges; and from inside, a 64 MiB lock of memory refused.
TEST(DecoderRights, ARootCallersDecoderRunsAsNobodyWithNoCapability) {
  if (geteuid() != 0) GTEST_SKIP() << "a root caller's decoder needs the test to run as root";
  std::string said;
  std::thread caller([&said] { said = Probe("wait"); });
  pid_t decoder = -1;
  std::map<std::string, std::string> status;
  for (auto give_up = Clock::now() + std::chrono::seconds(10);
       decoder < 0 && Clock::now() < give_up;) {
    for (pid_t child : PictureChildren()) {
      auto fields = StatusOf(child);
      if (fields["Seccomp"] == "2") decoder = child, status = fields;
    }
    if (decoder < 0) usleep(1000);
  }
  if (decoder > 0) kill(decoder, SIGKILL);
  caller.join();
  ASSERT_GT(decoder, 0) << "no decoder came into its sandbox: " << said;
  EXPECT_EQ(status["Uid"], Ids(multab_media::kUnprivilegedUser));
  EXPECT_EQ(status["Gid"], Ids(multab_media::kUnprivilegedGroup));
  EXPECT_EQ(status["Groups"], "");
  for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapBnd", "CapAmb"}) {
    EXPECT_EQ(status[set], kNoCapability) << set;
  }
  EXPECT_EQ(status["NoNewPrivs"], "1");
  EXPECT_EQ(Probe("lock").rfind("not locked: ", 0), 0u);
}

// The decoder takes the caller's real user where that is not root (a
// program installed setuid root), nobody where it is; a caller that is
// not root keeps its own user and groups, which it can't leave. Every
// capability goes in each case.
TEST(DecoderRights, IdentityFollowsTheCallersRealUser) {
  if (geteuid() != 0) GTEST_SKIP() << "callers of other identities need the test to run as root";
  const uid_t user = 4321;
  const gid_t group = 4321, other_group = 4322;
  const struct {
    const char* caller;
    uid_t real, effective;
    gid_t real_group;
    std::string uid, gid, groups;
  } cases[] = {
      {"root", 0, 0, 0, std::to_string(multab_media::kUnprivilegedUser),
       std::to_string(multab_media::kUnprivilegedGroup), "-"},
      {"a program setuid root, run by a user", user, 0, group, std::to_string(user),
       std::to_string(group), "-"},
      {"a user", user, user, group, std::to_string(user), std::to_string(group),
       std::to_string(other_group)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caller);
    std::string said = InChild([&c, other_group] {
      if (setgroups(1, &other_group) != 0 ||
          setresgid(c.real_group, c.real_group, c.real_group) != 0 ||
          setresuid(c.real, c.effective, c.effective) != 0) {
        return std::string("no identity: ") + std::strerror(errno);
      }
      return Probe("rights");
    });
    auto fields = RightsOf(said);
    EXPECT_EQ(fields["Uid"], c.uid) << said;
    EXPECT_EQ(fields["Gid"], c.gid) << said;
    EXPECT_EQ(fields["Groups"], c.groups) << said;
    for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapAmb"}) {
      EXPECT_EQ(fields[set], "0x0") << set;
    }
    if (c.effective == 0) {
      EXPECT_EQ(fields["CapBnd"], "0x0");
    }
    EXPECT_EQ(fields["NoNewPrivs"], "1");
  }
}

// Memory calls that decoding never makes end the decoder before the
// kernel sees them: each would give the probe an answer (advice on no
// bytes is harmless, and the kernel refuses the rest otherwise).
TEST(DecoderFilter, RefusesMemoryCallsThatDecodingNeverMakes) {
  for (const char* action :
       {"advise hwpoison", "advise soft offline", "map locked", "map huge pages"}) {
    EXPECT_EQ(Probe(action), kRefused) << action;
  }
}

// The filter lets through what decoding does, for a picture of each format
// and form that SDL_image reads here.
TEST(DecoderFilter, LetsEachFormatDecode) {
  for (const auto& entry :
       std::filesystem::directory_iterator(MULTAB_SOURCE_DIR "/tests/pictures")) {
    std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    SDL_Surface* image = multab_media::DecodePictureWith(
        MULTAB_DECODER, ReadFile(entry.path().string()), name.c_str());
    ASSERT_NE(image, nullptr) << SDL_GetError();
    EXPECT_GE(image->w, 48);
    SDL_FreeSurface(image);
  }
}

// "address space LIMIT room ROOM" of the probe: the limit, and what it
// leaves past the mapped bytes where /proc could say (else -1).
std::pair<long long, long long> LimitAndRoom(const std::string& said) {
  long long limit = -1, room = -1;
  char room_text[32] = {};
  if (std::sscanf(said.c_str(), "address space %lld room %31s", &limit, room_text) != 2) {
    return {-1, -1};
  }
  if (std::strcmp(room_text, "?") != 0) room = std::atoll(room_text);
  return {limit, room};
}

// The address space is what the decoder has mapped once its readers are
// loaded and the budget of a decode, found without /proc: a mapping past
// it is refused.
TEST(DecoderLimits, AddressSpaceIsWhatIsMappedAndTheBudget) {
  auto [limit, room] = LimitAndRoom(Probe("limits"));
  ASSERT_GT(limit, 0);
  const auto budget = static_cast<long long>(multab_media::kDecoderBytes);
  // The probe's own reading of /proc maps a little more.
  EXPECT_LE(room, budget);
  EXPECT_GT(room, budget - (4 << 20));
  EXPECT_EQ(Probe("map past the limit"), "refused: Cannot allocate memory");
}

// Where /proc isn't mounted the limit holds as well, and pictures decode.
TEST(DecoderLimits, HoldWithoutProc) {
  std::string said = InChild([] {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        umount2("/proc", MNT_DETACH) != 0) {
      return std::string("skip: ") + std::strerror(errno);
    }
    if (std::ifstream("/proc/self/statm")) return std::string("/proc is still there");
    SDL_Surface* icon = multab_media::DecodePictureWith(
        MULTAB_DECODER, ReadFile(MULTAB_SOURCE_DIR "/anim/icon.gif"), "icon.gif");
    std::string decoded = icon != nullptr ? "a surface" : SDL_GetError();
    if (icon != nullptr) SDL_FreeSurface(icon);
    return Probe("limits") + "\n" + Probe("map past the limit") + "\n" + decoded;
  });
  if (said.rfind("skip: ", 0) == 0)
    GTEST_SKIP() << "no mount namespace to unmount /proc in: " << said;
  std::istringstream lines(said);
  std::string limits, past, icon;
  std::getline(lines, limits);
  std::getline(lines, past);
  std::getline(lines, icon);
  auto [limit, room] = LimitAndRoom(limits);
  EXPECT_GT(limit, 0) << limits;
  EXPECT_EQ(room, -1) << "the probe read /proc: " << limits;
  EXPECT_EQ(past, "refused: Cannot allocate memory");
  EXPECT_EQ(icon, "a surface");
}

// A caller run under setarch -R (no address randomisation), -X (readable
// memory executable) or -L (the old layout) gives its decoder none of it:
// the picture's child runs with no flag, and its mappings lie at other
// places in each caller (each starts a server of its own).
TEST(DecoderPersonality, StartsWithoutTheCallersFlags) {
  const bool randomised = ReadFile("/proc/sys/kernel/randomize_va_space") != "0\n";
  for (unsigned long flags : {static_cast<unsigned long>(ADDR_NO_RANDOMIZE),
                              static_cast<unsigned long>(READ_IMPLIES_EXEC),
                              static_cast<unsigned long>(ADDR_NO_RANDOMIZE | ADDR_COMPAT_LAYOUT)}) {
    SCOPED_TRACE(flags);
    std::string said = InChild([flags] {
      if (personality(flags) == -1) return std::string("no personality");
      auto probe = [] { return Probe("personality"); };
      return InChild(probe) + "\n" + InChild(probe);
    });
    std::istringstream lines(said);
    std::string first, second;
    std::getline(lines, first);
    std::getline(lines, second);
    EXPECT_EQ(first.rfind("personality 0x0 mapping 0x", 0), 0u) << said;
    EXPECT_EQ(second.rfind("personality 0x0 mapping 0x", 0), 0u) << said;
    if (randomised && (flags & ADDR_NO_RANDOMIZE) != 0) {
      EXPECT_NE(first, second);
    }
  }
}

// The pictures of one caller share its server's layout of memory until a
// picture's child is ended by a signal (a crash, the filter): the next
// picture meets a new server, whose layout a crash has told nothing of.
TEST(DecoderPersonality, APictureAfterACrashMeetsANewLayout) {
  if (ReadFile("/proc/sys/kernel/randomize_va_space") == "0\n") {
    GTEST_SKIP() << "address randomisation is off on this machine";
  }
  std::string said = InChild([] {
    std::string before = Probe("personality");
    std::string crash = Probe("map locked");
    return before + "\n" + crash + "\n" + Probe("personality");
  });
  std::istringstream lines(said);
  std::string before, crash, after;
  std::getline(lines, before);
  std::getline(lines, crash);
  std::getline(lines, after);
  EXPECT_EQ(crash, kRefused);
  EXPECT_EQ(before.rfind("personality 0x0 mapping 0x", 0), 0u) << said;
  EXPECT_EQ(after.rfind("personality 0x0 mapping 0x", 0), 0u) << said;
  EXPECT_NE(before, after);
}

// with both versions named.
TEST(ReplyVersion, AnotherIsRefusedNamingBoth) {
  const std::string ours = MULTAB_REPLY_VERSION;
  multab_media::ReplyHeader another = {};
  std::memset(another.version, 0, sizeof another.version);
  std::strcpy(another.version, "0.0.1 " MULTAB_REPLY_PROCESSOR);
  another.width = another.height = 1;
  another.bits_per_pixel = 32;
  multab_media::ReplyHeader unversioned = another;
  // What a decoder that sends no version sends first: its form.
  std::memcpy(unversioned.version, &another.error_length, sizeof unversioned.version);
  const struct {
    const char* name;
    multab_media::ReplyHeader header;
    std::string reason;
  } replies[] = {
      {"another version", another,
       "the decoder is of version 0.0.1 " MULTAB_REPLY_PROCESSOR ", not this program's " + ours},
      {"no version", unversioned, "the decoder is of version unknown, not this program's " + ours},
  };
  for (const auto& reply : replies) {
    SCOPED_TRACE(reply.name);
    std::string bytes(reinterpret_cast<const char*>(&reply.header), sizeof reply.header);
    bytes += std::string(64, '\xAA');
    size_t taken = 0;
    SDL_Surface* image = multab_media::ReadReply([&](void* to, size_t n) {
      if (n > bytes.size() - taken) return false;
      std::memcpy(to, bytes.data() + taken, n);
      taken += n;
      return true;
    });
    EXPECT_EQ(image, nullptr);
    if (image != nullptr) SDL_FreeSurface(image);
    EXPECT_EQ(taken, sizeof reply.header);
    EXPECT_EQ(SDL_GetError(), reply.reason);
  }
}

// A decoder of another version that sends a whole picture gives none.
TEST(ReplyVersion, ADecoderOfAnotherVersionGivesNoPicture) {
  EXPECT_EQ(Probe("another version"), "the decoder is of version 0.0.1 " MULTAB_REPLY_PROCESSOR
                                      ", not this program's " MULTAB_REPLY_VERSION);
}

// The icon through the probing decoder (which decodes as the decoder
// does): "a surface", or why not.
std::string LoadIcon() {
  SDL_Surface* image = multab_media::DecodePictureWith(
      MULTAB_PROBING_DECODER, ReadFile(MULTAB_SOURCE_DIR "/anim/icon.gif"), "icon.gif");
  if (image == nullptr) return SDL_GetError();
  SDL_FreeSurface(image);
  return "a surface";
}

// The descriptors that `pid` holds, "0:/dev/null 3:socket ...", each
// socket and pipe by its kind alone.
std::string DescriptorsOf(pid_t pid) {
  std::string held;
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  std::vector<int> fds;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    fds.push_back(std::atoi(entry.path().filename().c_str()));
  }
  std::sort(fds.begin(), fds.end());
  for (int fd : fds) {
    std::string target = std::filesystem::read_symlink(folder + "/" + std::to_string(fd));
    target = target.substr(0, target.find(":["));
    held += (held.empty() ? "" : " ") + std::to_string(fd) + ":" + target;
  }
  return held;
}

// The server that a load started holds nothing of the caller's, whose
// own descriptors (one left open across exec among them) stay out of it:
// its standard three on /dev/null, its socket and its own signalfd.
TEST(DecoderServer, HoldsNoDescriptorOfTheCallers) {
  std::string said = InChild([] {
    int inherited = dup2(open("/etc/passwd", O_RDONLY), 9);  // without O_CLOEXEC
    std::string loaded = LoadIcon();
    std::vector<pid_t> servers = ChildrenOf(getpid());
    if (inherited < 0 || servers.size() != 1) return loaded + ", no single server";
    return loaded + ", " + DescriptorsOf(servers.front());
  });
  EXPECT_EQ(said, "a surface, 0:/dev/null 1:/dev/null 2:/dev/null 3:socket 4:anon_inode");
}

// A server killed between two loads, or one that stops answering, is
// replaced by the next load; the load that met the stopped one says so,
// within a second of its deadline.
TEST(DecoderServer, AKilledOrStoppedServerIsReplaced) {
  std::string said = InChild([] {
    std::string first = LoadIcon();
    std::vector<pid_t> before = ChildrenOf(getpid());
    if (before.size() != 1) return std::string("no single server");
    kill(before.front(), SIGKILL);
    siginfo_t ended = {};  // left for the loader to reap
    waitid(P_PID, static_cast<id_t>(before.front()), &ended, WEXITED | WNOWAIT);
    std::string after_kill = LoadIcon();
    pid_t replaced = -1;
    for (pid_t server : ChildrenOf(getpid())) {
      if (server != before.front()) replaced = server;
    }
    std::string replaced_one = replaced > 0 ? "a new server" : "the same server";
    kill(replaced, SIGSTOP);
    auto start = Clock::now();
    std::string stopped = LoadIcon();
    double took = std::chrono::duration<double>(Clock::now() - start).count();
    std::string in_time = took < multab_media::kDecodeSeconds + 1 ? "in time" : "late";
    return first + ", " + after_kill + ", " + replaced_one + "; " + stopped + " " + in_time +
           "; then " + LoadIcon();
  });
  EXPECT_EQ(said,
            "a surface, a surface, a new server; SDL_image took more than 4 seconds over it in "
            "time; then a surface");
}

// A picture whose child hangs holds up no other thread's loads: they all
// come while it still runs, and it ends at a limit of its time.
TEST(DecoderServer, AHangingPictureStallsNoOtherLoad) {
  std::string said = InChild([] {
    std::string hung;
    std::atomic<bool> hanging{true};
    std::thread hanger([&] {
      hung = Probe("wait");
      hanging = false;
    });
    usleep(100000);  // the hanging child has started
    int pictures = 0;
    for (int i = 0; i < 10; ++i) {
      if (LoadIcon() == "a surface" && hanging) ++pictures;
    }
    hanger.join();
    const std::string limit = "SDL_image took more than ";
    return std::to_string(pictures) + " of 10 while it hung; " +
           (hung.rfind(limit, 0) == 0 ? "it ended at a limit" : hung);
  });
  EXPECT_EQ(said, "10 of 10 while it hung; it ended at a limit");
}

}  // namespace
