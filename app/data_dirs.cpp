#include "data_dirs.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

// `fromProgram` from the folder of the running executable, links resolved
// and the path made plain; empty where the system does not tell where the
// executable is. Only there does std::filesystem's code come in, so the web
// page, whose size is held to a limit, goes without it.
std::string BesideProgram([[maybe_unused]] const std::string& fromProgram) {
#ifdef __linux__
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (!error && program.is_absolute() && !fromProgram.empty()) {
    return (program.parent_path() / fromProgram).lexically_normal().string();
  }
#endif
  return "";
}

std::string AssetPath(const std::string& dir, const char* file) { return dir + "/" + file; }

}  // namespace

std::vector<std::string> DataDirs(const std::string& fromProgram, const std::string& configured) {
  std::vector<std::string> dirs = {kWorkingDir};
  for (const std::string& dir : {BesideProgram(fromProgram), configured}) {
    if (!dir.empty() && std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
  }
  return dirs;
}

std::string FindAsset(const std::vector<std::string>& dirs, const char* file) {
  for (const std::string& dir : dirs) {
    std::string path = AssetPath(dir, file);
    if (std::FILE* found = std::fopen(path.c_str(), "rb")) {
      std::fclose(found);
      return path;
    }
  }
  return AssetPath(kWorkingDir, file);
}

std::string AssetPlaces(const std::vector<std::string>& dirs, const char* file) {
  std::string places;
  for (const std::string& dir : dirs) {
    places += (places.empty() ? "" : " or ") + AssetPath(dir, file);
  }
  return places;
}
