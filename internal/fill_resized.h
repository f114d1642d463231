// Resizing a string and filling the new room without zeroing it first.

#ifndef MULTAB_INTERNAL_FILL_RESIZED_H
#define MULTAB_INTERNAL_FILL_RESIZED_H

#include <cstddef>
#include <string>

namespace multab_internal {

// Makes room for `size` bytes in `s`, keeping what it held, and lets
// `fill(data)` write them; the string's length becomes what `fill` returns
// (at most `size`). With C++23's resize_and_overwrite the room is not zeroed
// before it is filled, which saves a pass over memory as large as the room.
template <typename Fill>
void FillResized(std::string& s, size_t size, Fill fill) {
#if defined(__cpp_lib_string_resize_and_overwrite)
  s.resize_and_overwrite(size, [&](char* data, size_t) { return fill(data); });
#else
  s.resize(size);
  s.resize(fill(s.data()));
#endif
}

}  // namespace multab_internal

#endif  // MULTAB_INTERNAL_FILL_RESIZED_H
