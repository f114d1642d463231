// SPLITPATH$: one piece of a path.

#include <string_view>

#include "checked_size.h"
#include "multab.h"

std::string SPLITPATH$(std::string_view all, int32_t mode) {
  const size_t slash = all.rfind('/');
  const size_t dot = all.rfind('.');
  const bool has_slash = slash != std::string_view::npos;
  const bool has_dot = dot != std::string_view::npos;

  const std::string_view directory = has_slash ? all.substr(0, slash) : std::string_view();
  std::string_view name = all;
  if (has_slash) {
    size_t begin = slash + 1;
    size_t end = has_dot && dot > slash ? dot : all.size();
    name = all.substr(begin, end - begin);
  }

  switch (mode) {
    case SPLITPATH_DIRECTORY: return std::string(directory);
    case SPLITPATH_NAME: return std::string(name);
    case SPLITPATH_DIRECTORY_AND_NAME: {
      std::string joined;
      joined.reserve(multab_internal::CheckedSum(directory.size() + 1, name.size(), "SPLITPATH$"));
      joined.append(directory).append(1, '/').append(name);
      return joined;
    }
    case SPLITPATH_EXTENSION: return has_dot ? std::string(all.substr(dot + 1)) : std::string();
    default: return std::string();
  }
}
