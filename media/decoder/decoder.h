// How the caller starts the decoder program, multab-decoder, and what it
// may take: the two sides' contract.
//
// The decoder is started with the picture file's name ending (what follows
// its last '.', which picks the reader for Targa files) as its one argument,
// the picture's bytes readable to their end from kDecoderInput, the reply's
// pipe at kDecoderReply and standard input, output and error on /dev/null.
// Before it reads a byte, it starts again without the caller's personality
// flags where it has any, gives up its rights (rights.h: a root caller's
// decoder runs as nobody, no capabilities) and lowers its limits; then it
// reads the bytes, closes their descriptor, limits its address space, shuts
// itself into its sandbox (sandbox.h), decodes and writes the reply
// (picture_reply.h).

#ifndef MULTAB_MEDIA_DECODER_DECODER_H
#define MULTAB_MEDIA_DECODER_DECODER_H

#include <cstdint>

#include "picture_size.h"

namespace multab_media {

constexpr int kDecoderInput = 3;
constexpr int kDecoderReply = 4;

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
