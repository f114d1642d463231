// The tests' build of the decoder program that looks at its own
// confinement: a picture whose bytes are "probe " and an action does, in
// its sandbox, what a decoder taken over might ("another version" answers
// as a decoder of another version would). Never built into what is
// installed.

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "decoder.h"
#include "picture_reply.h"

namespace {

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

}  // namespace

void Misbehave(const std::string& bytes, bool sandboxed) {
  const std::string prefix = "probe ";
  if (!sandboxed || bytes.rfind(prefix, 0) != 0) return;
  if (bytes.substr(prefix.size()) == "another version") AnswerAsAnotherVersion();
}
