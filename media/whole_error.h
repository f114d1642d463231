// Error texts longer than SDL's error holds (128 bytes in SDL 2's, under
// sdl12-compat): set whole, read whole.

#ifndef MULTAB_MEDIA_WHOLE_ERROR_H
#define MULTAB_MEDIA_WHOLE_ERROR_H

#include <string>

namespace multab_media {

// Sets SDL's error to `text`, and keeps the whole of it for this thread.
void SetWholeError(const std::string& text);

// SDL's error, whole where SetWholeError set it and nothing has set it
// since.
//
// Example:
//   std::fprintf(stderr, "Missing image %s : %s\n", file, WholeError().c_str());
std::string WholeError();

}  // namespace multab_media

#endif  // MULTAB_MEDIA_WHOLE_ERROR_H
