// How the caller starts the decoder program, multab-decoder, and what it
// may take: the two sides' contract.
//
// The decoder is started once for a caller, with kServeArgument as its one
// argument, its end of a unix socket (SOCK_SEQPACKET) whose other end the
// caller holds at kDecoderServerSocket, and standard input, output and
// error on /dev/null. Before anything else, it starts again without the
// caller's personality flags where it has any and gives up its rights
// (rights.h: a root caller's decoder runs as nobody, no capabilities);
// then it sends kServerReady, or an error text, and serves (server.h).
// Each request is one message: the picture file's name ending (what
// follows its last '.', which picks the reader for Targa files) as its
// bytes, and three descriptors: the picture's bytes, readable to their end
// (a sealed memfd), the reply's pipe, and the request's own socket, where
// an EndingMessage comes when the picture's child has ended, and which the
// caller shuts for writing (or closes) to have the child ended. The server
// never reads a picture. Each child holds the picture at kDecoderInput,
// the reply's pipe at kDecoderReply and nothing else; it gives up its
// rights and lowers its limits before it reads a byte; then it reads the
// bytes, closes their descriptor, limits its address space, shuts itself
// into its sandbox (sandbox.h), decodes and writes the reply
// (picture_reply.h).

#ifndef MULTAB_MEDIA_DECODER_DECODER_H
#define MULTAB_MEDIA_DECODER_DECODER_H

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>

#include "picture_size.h"

namespace multab_media {

constexpr char kServeArgument[] = "--serve";
constexpr int kDecoderServerSocket = 3;
constexpr char kServerReady = 'R';
constexpr int kDecoderInput = 3;
constexpr int kDecoderReply = 4;

// The longest name ending that a request takes.
constexpr size_t kMaxEndingLength = 15;

// Room for a request's three descriptors.
struct RequestControl {
  alignas(cmsghdr) char bytes[CMSG_SPACE(3 * sizeof(int))] = {};
};

// The message of a request: `part`, and its descriptors in `control`.
inline msghdr RequestMessage(iovec* part, RequestControl* control) {
  msghdr message = {};
  message.msg_iov = part;
  message.msg_iovlen = 1;
  message.msg_control = control->bytes;
  message.msg_controllen = sizeof control->bytes;
  return message;
}

// How a picture's child ended, as waitid tells it.
struct EndingMessage {
  int32_t by_signal;  // 1: ended by the signal `value`; 0: exited with it
  int32_t value;
};

// The decoder's time by the wall clock, which the caller enforces, and by
// its own processor time, which the kernel enforces should the caller be
// gone.
constexpr int kDecodeSeconds = 4;
constexpr int kDecoderProcessorSeconds = 3;

// What the decoder may map beyond what it has mapped when it starts
// decoding (the picture's bytes and SDL_image's readers among it), a limit
// that the kernel enforces: a surface of kMaxPicturePixels
// at 4 bytes a pixel, and room for the readers' own buffers (TIFF's reader
// holds a second copy of the pixels).
constexpr uint64_t kDecoderBytes = 4 * kMaxPicturePixels * 4 + (64u << 20);

}  // namespace multab_media

#endif  // MULTAB_MEDIA_DECODER_DECODER_H
