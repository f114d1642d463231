// SPLITPATH$: one piece of a path.

#include <cstring>
#include <string_view>

#include "checked_size.h"
#include "copied.h"
#include "fill_resized.h"
#include "kernels.h"
#include "multab.h"
#include "words.h"

namespace {

using multab_strings::LastByteUnder16;
using multab_strings::SlashAndDot;

// The last `byte` in [begin, end), or null. A path's last "/" or "." mostly
// lies in its last 16 bytes, which are looked at first, inline; the bytes
// before them a vector at a time from the end; a path of under 16 bytes by
// two words.
const char* LastByte(const char* begin, const char* end, char byte) {
  const auto n = static_cast<size_t>(end - begin);
  if (n < 16) return LastByteUnder16(begin, n, byte);
  if (const char* hit = multab_strings::LastByteIn16(end - 16, byte)) return hit;
  return multab_strings::active_kernels->last_byte(begin, n - 16, byte);
}

// The last "/" and the last "." after it: in the last 16 bytes first, then
// in one pass from the end.
SlashAndDot LastSlashAndDot(const char* begin, const char* end) {
  const auto n = static_cast<size_t>(end - begin);
  if (n < 16) return multab_strings::LastSlashAndDotUnder16(begin, n);
  const SlashAndDot tail = multab_strings::LastSlashAndDotIn16(end - 16);
  if (tail.slash != nullptr) return tail;
  return multab_strings::active_kernels->last_slash_and_dot(begin, n);
}

std::string Piece(const char* begin, const char* end) {
  return multab_strings::Copied(begin, static_cast<size_t>(end - begin));
}

// "/" and the whole path: a path without a "/" joined to its empty
// directory. Out of line, so that the other modes' frames stay small.
MULTAB_NOINLINE std::string SlashThen(std::string_view path) {
  std::string joined;
  const size_t size = multab_internal::CheckedSum(path.size(), 1, "SPLITPATH$");
  multab_internal::FillResized(joined, size, [&](char* p) {
    p[0] = '/';
    std::memcpy(p + 1, path.data(), path.size());
    return size;
  });
  return joined;
}

}  // namespace

// Each mode looks only for what it needs, in one pass from the end: the
// directory for the last "/", the extension for the last "." of the whole
// path, the name for the last "/" and a "." behind it.
std::string SPLITPATH$(std::string_view path, int32_t mode) {
  const char* const begin = path.data();
  const char* const end = begin + path.size();
  switch (mode) {
    case SPLITPATH_DIRECTORY:
    case SPLITPATH_EXTENSION: {
      const bool directory = mode == SPLITPATH_DIRECTORY;
      const char* const hit = LastByte(begin, end, directory ? '/' : '.');
      if (hit == nullptr) return std::string();
      return directory ? Piece(begin, hit) : Piece(hit + 1, end);
    }
    case SPLITPATH_NAME:
    case SPLITPATH_DIRECTORY_AND_NAME: {
      const SlashAndDot marks = LastSlashAndDot(begin, end);
      if (marks.slash == nullptr) {
        return mode == SPLITPATH_NAME ? Piece(begin, end) : SlashThen(path);
      }
      const char* const name_end = marks.dot == nullptr ? end : marks.dot;
      // The directory, its "/" and the name lie side by side in the path.
      return Piece(mode == SPLITPATH_NAME ? marks.slash + 1 : begin, name_end);
    }
    default: return std::string();
  }
}
