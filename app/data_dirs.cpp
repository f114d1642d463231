#include "data_dirs.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifndef __EMSCRIPTEN__
#include "trusted_file.h"
#endif

namespace {

// `from_program` from the folder of the running executable, links resolved
// and the path made plain; empty where the system does not tell where the
// executable is. Only there does std::filesystem's code come in, so the web
// page, whose size is held to a limit, goes without it.
std::string BesideProgram([[maybe_unused]] const std::string& from_program) {
#ifdef __linux__
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (!error && program.is_absolute() && !from_program.empty()) {
    return (program.parent_path() / from_program).lexically_normal().string();
  }
#endif
  return "";
}

}  // namespace

std::vector<std::string> DataDirs(const std::string& from_program, const std::string& configured) {
  std::vector<std::string> dirs = {kWorkingDir};
  for (const std::string& dir : {BesideProgram(from_program), configured}) {
    if (!dir.empty() && std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
  }
  return dirs;
}

std::string AssetIn(const std::string& dir, const char* file) { return dir + "/" + file; }

AssetPath FindAsset(const std::vector<std::string>& dirs, const char* file) {
  AssetPath found;
  for (const std::string& dir : dirs) {
    std::string path = AssetIn(dir, file);
#ifdef __EMSCRIPTEN__
    // The page's files are its own, in memory.
    if (access(path.c_str(), R_OK) == 0) return {path, ""};
    if (found.missing.empty()) found.missing = std::strerror(errno);
#else
    multab_trust::TrustedFile opened =
        multab_trust::OpenTrusted(path, multab_trust::Links::kFollow);
    if (opened.fd >= 0) {
      close(opened.fd);
      return {path, ""};
    }
    if (opened.found) {
      std::fprintf(stderr, "multab: passing over %s: %s\n", path.c_str(), opened.refusal.c_str());
    }
    if (found.missing.empty()) {
      found.missing = opened.found ? "passed over: " + opened.refusal : opened.refusal;
    }
#endif
  }
  return found;
}

std::string AssetPlaces(const std::vector<std::string>& dirs, const char* file) {
  std::string places;
  for (const std::string& dir : dirs) {
    places += (places.empty() ? "" : " or ") + AssetIn(dir, file);
  }
  return places;
}
