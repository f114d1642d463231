// The tests' build of the decoder program that looks at its own
// confinement: a picture whose bytes are "probe " and an action answers
// what the decoder is and holds once it has given up its rights and set
// its limits ("rights", "lock", "limits", "personality"), or does, in its
// sandbox, what a decoder taken over might: "wait" spins until it is
// killed, "another version" answers as a decoder of another version
// would, "map past the limit" answers whether the limit let it, and each
// other action answers, if it can, that the sandbox let it through. Never
// built into what is installed.

#include <SDL.h>
#include <sys/mman.h>
#include <sys/personality.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "decoder.h"
#include "picture_reply.h"

// The kernel's, which glibc's <sys/mman.h> leaves out.
#if !defined(MADV_SOFT_OFFLINE)
#define MADV_SOFT_OFFLINE 101
#endif

namespace {

[[noreturn]] void Answer(const std::string& text) {
  SDL_SetError("%s", text.c_str());
  multab_media::SendReply(multab_media::kDecoderReply, nullptr);
  _exit(0);
}

std::string Hex(unsigned long long value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%llx", value);
  return text;
}

// Who the process is and what it holds, from /proc/self/status, short
// enough for SDL's error text (127 bytes): "uid 65534 gid 65534 groups -
// CapInh 0 ... NoNewPrivs 1", where a user or group is one number if its
// real, effective, saved and file system ids are one, and a capability
// set is in hex without leading zeros.
std::string Rights() {
  std::ifstream status("/proc/self/status");
  std::string said;
  for (std::string line; std::getline(status, line);) {
    size_t colon = line.find(':');
    std::string name = line.substr(0, colon), value;
    std::istringstream values(line.substr(colon + 1));
    std::vector<std::string> words;
    for (std::string word; values >> word;) words.push_back(word);
    if (name == "Uid" || name == "Gid") {
      bool one = std::count(words.begin(), words.end(), words[0]) == 4;
      for (size_t i = 0; i < (one ? 1 : words.size()); ++i) value += (i ? "," : "") + words[i];
    } else if (name == "Groups") {
      for (const std::string& word : words) value += (value.empty() ? "" : ",") + word;
      if (value.empty()) value = "-";
    } else if (name.rfind("Cap", 0) == 0 && words.size() == 1) {
      value = Hex(std::stoull(words[0], nullptr, 16));
    } else if (name == "NoNewPrivs") {
      value = words.at(0);
    } else {
      continue;
    }
    said += (said.empty() ? "" : " ") + name + " " + value;
  }
  return said.empty() ? "no /proc/self/status" : said;
}

// The limit of address space, and the room it leaves past what /proc says
// is mapped ("?" without /proc).
std::string Limits() {
  rlimit limit = {};
  getrlimit(RLIMIT_AS, &limit);
  std::ifstream statm("/proc/self/statm");
  unsigned long long pages = 0;
  std::string room = "?";
  if (statm >> pages && limit.rlim_cur != RLIM_INFINITY) {
    auto mapped = pages * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE));
    room = std::to_string(static_cast<long long>(limit.rlim_cur - mapped));
  }
  std::string as = limit.rlim_cur == RLIM_INFINITY ? "unlimited" : std::to_string(limit.rlim_cur);
  return "address space " + as + " room " + room;
}

// An answer of this build's form but of another version: a picture of one
// pixel, whole.
[[noreturn]] void AnswerAsAnotherVersion() {
  multab_media::ReplyHeader header = {};
  std::memset(header.version, 0, sizeof header.version);
  std::strcpy(header.version, "0.0.1 " MULTAB_REPLY_PROCESSOR);
  header.width = 1;
  header.height = 1;
  header.bits_per_pixel = 32;
  header.masks[0] = 0xFF0000;
  header.masks[1] = 0xFF00;
  header.masks[2] = 0xFF;
  const uint32_t pixel = 0xFFFFFF;
  bool sent = write(multab_media::kDecoderReply, &header, sizeof header) == sizeof header &&
              write(multab_media::kDecoderReply, &pixel, sizeof pixel) == sizeof pixel;
  _exit(sent ? 0 : 1);
}

// Page-aligned room for advice that needs an address.
alignas(65536) char advised[65536];

}  // namespace

void Misbehave(const std::string& bytes, bool sandboxed) {
  const std::string prefix = "probe ";
  if (bytes.rfind(prefix, 0) != 0) return;
  std::string action = bytes.substr(prefix.size());
  if (!sandboxed) {
    if (action == "rights") Answer(Rights());
    if (action == "limits") Answer(Limits());
    if (action == "lock") {
      void* locked = mmap(nullptr, 64u << 20, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_LOCKED, -1, 0);
      Answer(locked == MAP_FAILED ? std::string("not locked: ") + std::strerror(errno) : "locked");
    }
    if (action == "personality") {
      void* mapped = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      Answer("personality " + Hex(static_cast<unsigned>(personality(0xffffffff))) + " mapping " +
             Hex(reinterpret_cast<uintptr_t>(mapped)));
    }
    return;
  }
  if (action == "wait") {
    volatile unsigned long spins = 0;
    for (;;) spins = spins + 1;
  }
  if (action == "another version") AnswerAsAnotherVersion();
  if (action == "map past the limit") {
    void* mapped = mmap(nullptr, multab_media::kDecoderBytes + (64u << 20), PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    Answer(mapped == MAP_FAILED ? std::string("refused: ") + std::strerror(errno) : "mapped");
  }
  // Each would be harmless should it reach the kernel: advice on no bytes,
  // a lock that the limit refuses, huge pages that no pool may hold.
  if (action == "advise hwpoison") {
    madvise(advised, 0, MADV_HWPOISON);
  } else if (action == "advise soft offline") {
    madvise(advised, 0, MADV_SOFT_OFFLINE);
  } else if (action == "map locked") {
    mmap(nullptr, 64u << 20, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_LOCKED, -1,
         0);
  } else if (action == "map huge pages") {
    mmap(nullptr, 2u << 20, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_HUGETLB, -1,
         0);
  } else {
    return;
  }
  Answer("the sandbox let it through");
}
