// The decoder's reply: a decoded surface, or SDL_image's error text, as
// bytes that go from the decoding process to the caller.
//
// The reply is: a ReplyHeader, whose first bytes are the decoder's version;
// then either error_length bytes of text, or the palette (colours entries
// of SDL_Color) and height rows of ReplyRowBytes bytes each. Nothing
// follows.

#ifndef MULTAB_MEDIA_PICTURE_REPLY_H
#define MULTAB_MEDIA_PICTURE_REPLY_H

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <functional>

#include "multab.h"

// The processor, whose byte order and sizes the reply's fields take.
#if defined(__x86_64__) && defined(__ILP32__)
#define MULTAB_REPLY_PROCESSOR "x32"
#elif defined(__x86_64__)
#define MULTAB_REPLY_PROCESSOR "x86_64"
#elif defined(__i386__)
#define MULTAB_REPLY_PROCESSOR "i386"
#elif defined(__aarch64__)
#define MULTAB_REPLY_PROCESSOR "aarch64"
#elif defined(__arm__)
#define MULTAB_REPLY_PROCESSOR "arm"
#elif defined(__s390x__)
#define MULTAB_REPLY_PROCESSOR "s390x"
#elif defined(__powerpc64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define MULTAB_REPLY_PROCESSOR "ppc64el"
#elif defined(__powerpc64__)
#define MULTAB_REPLY_PROCESSOR "ppc64"
#elif defined(__riscv) && __riscv_xlen == 64
#define MULTAB_REPLY_PROCESSOR "riscv64"
#elif __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
#define MULTAB_REPLY_PROCESSOR "big-endian"
#else
#define MULTAB_REPLY_PROCESSOR "little-endian"
#endif
#define MULTAB_REPLY_TEXT(x) #x
#define MULTAB_REPLY_NUMBER(x) MULTAB_REPLY_TEXT(x)
// This build's version of the reply: the project's and the processor.
#define MULTAB_REPLY_VERSION                                             \
  MULTAB_REPLY_NUMBER(MULTAB_VERSION_MAJOR)                              \
  "." MULTAB_REPLY_NUMBER(MULTAB_VERSION_MINOR) "." MULTAB_REPLY_NUMBER( \
      MULTAB_VERSION_PATCH) " " MULTAB_REPLY_PROCESSOR

namespace multab_media {

struct ReplyHeader {
  // The sender's version, such as "0.1.0 x86_64", the rest zero: first in
  // every version's reply, and this build's in every header made here.
  char version[32] = MULTAB_REPLY_VERSION;
  uint32_t error_length;  // not 0: the reply is an error text of this length
  int32_t width;
  int32_t height;
  uint32_t flags;  // SDL_SRCCOLORKEY and SDL_SRCALPHA, as the reader left them
  uint32_t color_key;
  uint32_t masks[4];  // red, green, blue, alpha
  uint16_t colours;   // palette entries, for 8 bits a pixel
  uint8_t bits_per_pixel;
  uint8_t alpha;
};

static_assert(sizeof(ReplyHeader) == 72, "no padding, whose bytes would be sent unset");

// SDL keeps its error text in a buffer of this size; a longer one is no
// reply of SDL_image's.
constexpr uint32_t kMaxReplyErrorLength = 1024;

// Writes the reply for `image` (null: for SDL's error) to `out`, or an
// error in its place when the surface is one that SDL can't describe
// soundly: a depth other than 8, 15, 16, 24 or 32 bits, bytes a pixel that
// don't match it, a row longer than its pitch, or no pixels. False when
// `out` took the reply only in part.
//
// Example:
//   SendReply(reply_fd, IMG_Load_RW(source, 1));
bool SendReply(int out, const SDL_Surface* image);

// Reads exactly `size` bytes into `to`; false when they don't come.
using ReplyReader = std::function<bool(void* to, size_t size)>;

// The surface that a reply describes, each of its fields checked against
// the surface built for it before a byte of its pixels is read: null with
// the reason as SDL's error for an error reply, a reply of another version
// (the reason names both) or a reply that describes no sound surface, and
// null with SDL's error untouched when `read` fails first. The caller
// checks that nothing follows.
//
// Example:
//   SDL_Surface* image = ReadReply([&](void* to, size_t n) { return channel.Read(to, n); });
SDL_Surface* ReadReply(const ReplyReader& read);

}  // namespace multab_media

#endif  // MULTAB_MEDIA_PICTURE_REPLY_H
