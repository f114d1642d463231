// The picture-size reader on any bytes, under either kind of name: it must
// end (a walk that stands still times out), read nothing outside the bytes
// (AddressSanitizer) and give the same size for the same bytes.

#include <cstdlib>

#include "fuzz_input.h"
#include "picture_size.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes = TakeRest(data, size);
  for (const char* name : {"picture", "picture.tga"}) {
    auto first = multab_media::DeclaredPictureSize(bytes, name);
    auto again = multab_media::DeclaredPictureSize(bytes, name);
    if (first.has_value() != again.has_value()) std::abort();
    if (first && (first->width != again->width || first->height != again->height)) std::abort();
  }
  return 0;
}
