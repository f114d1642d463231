// SDL_image's decoding of a picture file's bytes, kept from harming the
// caller.

#ifndef MULTAB_MEDIA_DECODE_PICTURE_H
#define MULTAB_MEDIA_DECODE_PICTURE_H

#include <SDL.h>

#include <string>
#include <string_view>
#include <vector>

namespace multab_trust {
struct TrustedFile;
}

namespace multab_media {

// The surface that SDL_image makes of `bytes`, the whole of the file `file`
// (whose name's ending picks the reader for Targa files, which have no
// signature), or null with the reason as SDL's error. On the desktop the
// decoding runs in the decoder program (decoder/decoder.h), found by
// OpenDecoder (no trusted one: null, the reason naming each place), a
// server started once for the process from the file that was judged, which holds none of the
// caller's memory or descriptors and forks a fresh child for each picture: the child may take 4
// seconds and a few hundred MiB, and can do no more than answer:
// a reader that crashes, hangs, allocates without end or is taken over costs only a missing
// picture. The surface comes back in the form the reader made it (bits, masks, palette, colour key,
// alpha), at most kMaxPicturePixels large, each field checked. In the browser, the page has decoded
// its pictures as it loaded them, and SDL_image finds them by name.
//
// Example:
//   SDL_Surface* image = DecodePicture(bytes, "anim/icon.gif");
SDL_Surface* DecodePicture(std::string_view bytes, const char* file);

// DecodePicture with the decoder program at `decoder`, taken only where
// OpenTrusted (trusted_file.h) takes it with links refused.
SDL_Surface* DecodePictureWith(const char* decoder, std::string_view bytes, const char* file);

// Where the decoder program is looked for, in order: by the path from the
// shared library's folder (the program's, for the static library) to where
// install puts it, which the build tree lays out the same way; then where
// install put it.
std::vector<std::string> DecoderPlaces();

// The decoder program, opened at the first of DecoderPlaces where no other
// user could have put it (OpenTrusted, links refused), or -1 and a refusal
// that names each place and why it was not taken.
//
// Example:
//   multab_trust::TrustedFile decoder = OpenDecoder();
//   // decoder.refusal: "no decoder that no other user could have put there:
//   //   /opt/libexec/multab/multab-decoder: No such file or directory; ..."
multab_trust::TrustedFile OpenDecoder();

}  // namespace multab_media

#endif  // MULTAB_MEDIA_DECODE_PICTURE_H
