// Where the image loader finds its decoder program: by the path from the
// module that holds this code, as install lays them out (and the build tree
// too), then where install put it; never by a search that the environment
// could redirect, and only where no other user could have put it.

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "decode_picture.h"
#include "trusted_file.h"

namespace multab_media {
namespace {

// The folder of the file that holds this code, its links resolved: the
// shared library's, or that of the program the static library went into;
// "" if unknown.
std::string ThisModulesFolder() {
  char path[PATH_MAX];
#if defined(MULTAB_MEDIA_SHARED)
  Dl_info info = {};
  if (dladdr(reinterpret_cast<void*>(&DecoderPlaces), &info) == 0 || info.dli_fname == nullptr ||
      realpath(info.dli_fname, path) == nullptr) {
    return "";
  }
  std::string module = path;
#else
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  std::string module(path, static_cast<size_t>(n));
#endif
  return module[0] == '/' ? module.substr(0, module.rfind('/')) : "";
}

// `relative` from `folder`, whose links are resolved, each leading "../"
// taken from its end.
std::string FromFolder(std::string folder, std::string relative) {
  while (relative.compare(0, 3, "../") == 0) {
    folder.resize(folder.rfind('/'));
    relative.erase(0, 3);
  }
  return folder + "/" + relative;
}

}  // namespace

std::vector<std::string> DecoderPlaces() {
  const std::string folder = ThisModulesFolder();
  const std::string beside = folder.empty() ? "" : FromFolder(folder, MULTAB_DECODER_FROM_MODULE);
  const bool both = !beside.empty() && beside != MULTAB_DECODER_INSTALLED;
  // Sized first: a vector grown by insertion would have the shared library
  // export what the insertion instantiates.
  std::vector<std::string> places(both ? 2 : 1);
  places.front() = both ? beside : MULTAB_DECODER_INSTALLED;
  places.back() = MULTAB_DECODER_INSTALLED;
  return places;
}

multab_trust::TrustedFile OpenDecoder() {
  multab_trust::TrustedFile decoder;
  std::string refusals;
  for (const std::string& place : DecoderPlaces()) {
    decoder = multab_trust::OpenTrusted(place, multab_trust::Links::kRefuse);
    if (decoder.fd >= 0) return decoder;
    refusals += (refusals.empty() ? "" : "; ") + place + ": " + decoder.refusal;
  }
  decoder.refusal = "no decoder that no other user could have put there: " + refusals;
  return decoder;
}

}  // namespace multab_media
