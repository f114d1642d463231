// SPLITPATH$: one piece of a path.

#include <string_view>

#include "checked_size.h"
#include "multab.h"

// Cuts the path at its last slash and last dot and returns a copy of the piece that `mode`
// selects, empty for an unknown mode.
std::string SPLITPATH$(std::string_view path, int32_t mode) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  const bool has_slash = slash != std::string_view::npos;
  const bool has_dot = dot != std::string_view::npos;

  const std::string_view directory = has_slash ? path.substr(0, slash) : std::string_view();
  std::string_view name = path;
  if (has_slash) {
    size_t begin = slash + 1;
    // A dot before the last slash does not end the name: in "a.b/cd", with dot 1 and slash 3, it
    // runs on to give "cd".
    size_t end = has_dot && dot > slash ? dot : path.size();
    name = path.substr(begin, end - begin);
  }

  switch (mode) {
    case SPLITPATH_DIRECTORY: return std::string(directory);
    case SPLITPATH_NAME: return std::string(name);
    case SPLITPATH_DIRECTORY_AND_NAME: {
      std::string joined;
      // The 1 is room for the slash, which neither piece holds.
      joined.reserve(multab_internal::CheckedSum(directory.size() + 1, name.size(), "SPLITPATH$"));
      joined.append(directory).append(1, '/').append(name);
      return joined;
    }
    case SPLITPATH_EXTENSION: return has_dot ? std::string(path.substr(dot + 1)) : std::string();
    default: return std::string();
  }
}
