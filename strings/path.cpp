// SPLITPATH$: one piece of a path.

#include "multab.h"

std::string SPLITPATH$(std::string path, int32_t mode) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  const bool has_slash = slash != std::string::npos;
  const bool has_dot = dot != std::string::npos;

  auto directory = [&] { return has_slash ? path.substr(0, slash) : std::string(); };
  auto name = [&] {
    if (!has_slash) return path;
    size_t begin = slash + 1;
    size_t end = has_dot && dot > slash ? dot : path.size();
    return path.substr(begin, end - begin);
  };

  switch (mode) {
    case SPLITPATH_DIRECTORY: return directory();
    case SPLITPATH_NAME: return name();
    case SPLITPATH_DIRECTORY_AND_NAME: return directory() + "/" + name();
    case SPLITPATH_EXTENSION: return has_dot ? path.substr(dot + 1) : std::string();
    default: return std::string();
  }
}
