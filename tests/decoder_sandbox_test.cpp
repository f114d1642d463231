// The decoder's confinement as a picture that takes the decoder over would
// meet it: the version its reply says. A build of the decoder that
// answers what it sees (support/sandbox_probe.cpp) looks from inside.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "decode_picture.h"
#include "picture_reply.h"

namespace {

// What the probing decoder answers to `action`: its error text, or "a
// surface".
std::string Probe(const std::string& action) {
  SDL_Surface* image =
      multab_media::DecodePictureWith(MULTAB_PROBING_DECODER, "probe " + action, "picture.gif");
  if (image == nullptr) return SDL_GetError();
  SDL_FreeSurface(image);
  return "a surface";
}

// A reply of another version, or of none, is refused by its header alone,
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

}  // namespace
